#pragma once

#include <memory>

#include "app/window/pages/OptionPage.h"

namespace Ui {
class TWatermarkPage;
}
class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStackedWidget;
class QTimer;
class QToolButton;
class TColorSwatch;
class TFontDlg;
class TPathEdit;
class TSpinEdit;

// Option page 2 (spWatermark): the text or image watermark. The type chooses the page of pcWM
// (0 the text with its macro menu, font and automatic colour, 1 the logo file with its
// background colour); position, angle (text only), transparence and the size relative to the
// picture are shared.
//
// The logo file's field is checked, and the destination preview refreshed, once typing pauses
// (TimerWmImage) or at once when the path is set otherwise (browsing, a load): what is wrong
// with the path shows in lbWmImageCheck under the field, and a logo that a run could not stamp
// leaves the preview as it is, so that no message box interrupts the typing.
class TWatermarkPage : public TStepPage {
  Q_OBJECT

 public:
  explicit TWatermarkPage(QWidget* parent = nullptr);
  ~TWatermarkPage() override;

  QCheckBox* cbAddWatermark() const;
  QComboBox* cmWmType() const;
  QStackedWidget* pcWM() const;
  QLineEdit* edtWmText() const;
  QToolButton* btnPopRename() const;
  QPushButton* btnWmFont() const;
  TPathEdit* feWmImage() const;
  QCheckBox* cbRemoveBg() const;
  TColorSwatch* shBgColor() const;
  QComboBox* cbWmPosit() const;
  TSpinEdit* seWmAngle() const;
  TSpinEdit* seWmTrans() const;
  TSpinEdit* seWmRelSize() const;
  QCheckBox* cbWmAutoColor() const;
  QLabel* lbWmImageCheck() const;
  // Restarted by each keystroke in the logo's field; its end checks the logo.
  QTimer* TimerWmImage = nullptr;
  // The watermark font's dialog: the store of the six font fields.
  TFontDlg* FontDlg = nullptr;
  // The text's macro menu, dropped down by btnPopRename.
  QMenu* pMenuWmTxt = nullptr;

  // The type's page of pcWM and the angle's enabling.
  void FollowType();

  // The macro menu's shared handler: appends the macro of the item's number (its data; any
  // other number gives the date) to the end of the text.
  void pmnTodayClick(QAction* item);
  // The font button: the font dialog on the watermark font; a confirmed choice becomes the
  // font (and the binding refreshes the destination preview at once).
  void btnWmFontClick();
  // A press on the colour swatch: the colour dialog on its colour; a confirmed choice is
  // kept (and the binding refreshes the preview).
  void shBgColorMouseDown();
  // The logo file's browse button: a picture dialog starting at the logo's folder.
  void feWmImageBrowse();
  // The logo's field changed: typed (or while the change lock is held), the check waits for
  // the pause; set otherwise, it runs now.
  void feWmImageChange();
  // Typing in the logo's field has paused: the logo is checked, the problem shown beside the
  // field, and the destination preview refreshed when a run could use the logo.
  void TimerWmImageTimer();

 private:
  std::unique_ptr<Ui::TWatermarkPage> UiForm;
};
