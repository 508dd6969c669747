/*
 * Pushes the busy override cursor once per holder and pops it when that holder turns off.
 */
#include "viewing/ui/BusyCursor.h"

#include <QApplication>

void TBusyCursor::Set(bool on) {
  if (on == On) return;
  On = on;
  if (on)
    QApplication::setOverrideCursor(Qt::BusyCursor);
  else
    QApplication::restoreOverrideCursor();
}
