#pragma once

#include <memory>

#include "app/window/pages/OptionPage.h"

namespace Ui {
class TRenamePage;
}
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;
class TSpinEdit;

// Option page 3 (spRename): renaming by a template with a running number, its macro menu, and
// the new name of the current picture (plRnNewName).
class TRenamePage : public TStepPage {
  Q_OBJECT

 public:
  explicit TRenamePage(QWidget* parent = nullptr);
  ~TRenamePage() override;

  QCheckBox* cbRename() const;
  QLineEdit* edtRnMask() const;
  QToolButton* BtnRnMask() const;
  TSpinEdit* seStartNo() const;
  // The panel that shows the new name of the current picture.
  QLabel* plRnNewName() const;
  // The template's macro menu, dropped down by BtnRnMask (with the sub-menus "Date" and
  // "Time").
  QMenu* pMenuRn = nullptr;

  // Shows in plRnNewName the name that the template gives the file of currentPicture with the
  // start number (the source's extension kept). The panel keeps its text when currentPicture
  // is not an existing file.
  void ShowNewName(const QString& currentPicture);

  // The macro menu's handler: appends the item's macro (its data) to the end of the template.
  void pmnuFileNameClick(QAction* item);

 signals:
  // The template or the start number changed: the window shows the new name of its current
  // picture (ShowNewName).
  void NewNameChanged();

 private:
  std::unique_ptr<Ui::TRenamePage> UiForm;
};
