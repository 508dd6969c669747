#include "app/ResizePage.h"

TResizePage::TResizePage(QWidget* parent)
    : TStepPage(QStringLiteral("spResize"), QStringLiteral("cbResize"),
                QStringLiteral("I want to resize my pictures"), JobField::ResizeChecked, parent) {}

void TResizePage::cbRsModeChange() {
  // The mode's controls join this page with the resize options.
}
