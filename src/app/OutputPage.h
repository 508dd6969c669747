#pragma once

#include "app/OptionPage.h"

// Option page 4 (spOutput): output format, encoder options and destination folder.
class TOutputPage : public TOptionPage {
  Q_OBJECT

 public:
  explicit TOutputPage(QWidget* parent = nullptr);

  void AssignFrom(const JobSettings& settings) override;
  void ReadInto(JobSettings& settings) const override;

  // Brings the quality page into line with the output format; run when the window is first
  // shown.
  void cbOutputFormatChange();
};
