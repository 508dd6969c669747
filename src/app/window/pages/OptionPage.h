#pragma once

#include <QWidget>

#include "app/window/pages/ChangeLock.h"
#include "app/window/pages/OptionControls.h"

class QCheckBox;

// A page of the option area (plOption). Its controls are the store of some JobSettings
// fields; the binding (TOptionControls) refreshes the destination preview after their changes
// as its table says. The page holds only its own reactions: enabling, coupling, browsing and
// menus. What of these needs the main window goes out through one signal,
// DestinationAffected.
class TOptionPage : public QWidget {
  Q_OBJECT

 public:
  using QWidget::QWidget;

  // The main window's change lock: while held, option changes do no follow-up work. Pages that
  // set controls themselves (the width/height coupling, the size presets) hold it meanwhile.
  // Until it is handed over, the page has a lock of its own, never held from outside.
  void SetChangeLock(TChangeLock& lock) { Shared = &lock; }

 signals:
  // An option changed the destination picture: the window refreshes its preview as asked.
  void DestinationAffected(DestinationRefresh how);

 protected:
  TChangeLock& Lock() const { return *Shared; }

 private:
  TChangeLock Own;
  TChangeLock* Shared = &Own;
};

// An option page that begins with a bold step check box ("I want to ... my pictures"), which
// switches the page's processing step on or off.
class TStepPage : public TOptionPage {
  Q_OBJECT

 public:
  using TOptionPage::TOptionPage;

  QCheckBox* StepBox() const { return Box; }

 signals:
  // The step check box changed, by the user or by a load.
  void StepChanged(bool on);

 protected:
  // Gives the form's step check box its look and its signal; call once from the page's
  // constructor.
  void SetUpStepBox(QCheckBox* box);

 private:
  QCheckBox* Box = nullptr;
};
