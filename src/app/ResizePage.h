#pragma once

#include "app/OptionPage.h"

// Option page 1 (spResize): whether and how pictures are resized.
class TResizePage : public TStepPage {
  Q_OBJECT

 public:
  explicit TResizePage(QWidget* parent = nullptr);

  QCheckBox* cbResize() const { return StepBox(); }

  // Brings the page into line with the resize mode (Cut enables the alignments, Fill the type
  // and the filter); run when the window is first shown.
  void cbRsModeChange();
};
