#pragma once

#include "app/OptionPage.h"

// Option page 2 (spWatermark): the text or image watermark.
class TWatermarkPage : public TStepPage {
  Q_OBJECT

 public:
  explicit TWatermarkPage(QWidget* parent = nullptr);

  QCheckBox* cbAddWatermark() const { return StepBox(); }

  // Brings the page into line with the watermark type (text or image logo); run when the
  // window is first shown.
  void cmWmTypeChange();
};
