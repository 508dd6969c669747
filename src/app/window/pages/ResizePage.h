#pragma once

#include <memory>

#include "app/window/pages/OptionPage.h"
#include "transforms/ResizeCoupling.h"

namespace Ui {
class TResizePage;
}
class QAction;
class QComboBox;
class QMenu;
class QToolButton;
class TSpinEdit;

// Option page 1 (spResize): whether and how pictures are resized, the width and height fields
// coupled at 4:3 while "Maintain the aspect ratio" is on, the size presets, and the DPI change.
class TResizePage : public TStepPage {
  Q_OBJECT

 public:
  explicit TResizePage(QWidget* parent = nullptr);
  ~TResizePage() override;

  QCheckBox* cbResize() const;
  QCheckBox* cbAspectRatio() const;
  TSpinEdit* seRsWidth() const;
  TSpinEdit* seRsHeight() const;
  QComboBox* cbRsMode() const;
  QComboBox* cbRsType() const;
  QComboBox* cbRsAlign() const;
  QComboBox* cbRsValign() const;
  QComboBox* cbFilter() const;
  QCheckBox* cbChangeDPI() const;
  TSpinEdit* seNewDPI() const;
  QToolButton* btnPSize() const;
  // The size presets menu, dropped down by btnPSize: items pMenuSize1 to pMenuSize6.
  QMenu* pMenuSize = nullptr;

  // The reference proportions of the coupling (640 x 480; a 0 counts as these).
  int ReferenceWidth = kReferenceWidth;
  int ReferenceHeight = kReferenceHeight;

  // The mode's enabling (Cut: alignments on, type and filter off; any other index, Fill: the
  // reverse).
  void FollowMode();

  // The size presets' shared handler: the item's number (1 to 6, its data) selects the size,
  // which is set without the coupling; anything else is ignored.
  void pMenuSize1Click(QAction* item);

 private:
  // The handler of both size fields (widthChanged: the width was changed).
  void LinkWidthHeight(bool widthChanged);
  // The DPI field is enabled while "Change DPI" is on.
  void FollowChangeDPI();

  std::unique_ptr<Ui::TResizePage> UiForm;
};
