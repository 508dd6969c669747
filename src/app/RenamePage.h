#pragma once

#include "app/OptionPage.h"

class QLabel;

// Option page 3 (spRename): renaming by a template, and the new name of the current picture.
class TRenamePage : public TStepPage {
  Q_OBJECT

 public:
  explicit TRenamePage(QWidget* parent = nullptr);

  QCheckBox* cbRename() const { return StepBox(); }
  // The panel that shows the new name of the current picture.
  QLabel* plRnNewName = nullptr;

  // Shows in plRnNewName the name that the template "RnMask" gives the file of currentPicture
  // with the counter "StartNo" of settings (the source's extension kept). The panel keeps its
  // text when currentPicture is not an existing file.
  void ShowNewName(const QString& currentPicture, const JobSettings& settings);
};
