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
class TColorSwatch;
class TSpinEdit;

// Option page 1 (spResize): whether and how pictures are resized, the width and height fields
// coupled at 4:3 while "Maintain the aspect ratio" is on, the size presets, the focus of a fill
// and crop (cbRsFocus), the trim of uniform borders (seTrimBorders), the sharpening after a
// reduction (seRsSharpen), what a fit and pad fills with (shPadColor: a colour, or kColorNone
// for transparent, chosen in its menu pMenuPadColor), and the DPI change.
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
  QComboBox* cbRsFocus() const;
  TSpinEdit* seTrimBorders() const;
  TSpinEdit* seRsSharpen() const;
  TColorSwatch* shPadColor() const;
  // The pad colour's menu, dropped down by a press on its swatch: pmnuPadColour "Colour..."
  // (the colour dialog) and pmnuPadTransparent "Transparent" (ticked while it is chosen).
  QMenu* pMenuPadColor = nullptr;
  // The size presets menu, dropped down by btnPSize: items pMenuSize1 to pMenuSize6.
  QMenu* pMenuSize = nullptr;

  // The reference proportions of the coupling (640 x 480; a 0 counts as these).
  int ReferenceWidth = kReferenceWidth;
  int ReferenceHeight = kReferenceHeight;

  // The enabling that follows the mode, the type and the focus: Cut has the alignments on,
  // type, filter and sharpening off; Fill (any other index) the reverse, with the focus for a
  // fill and crop or a fit and pad, the alignments too when that focus is "Alignment", and the
  // pad colour for a fit and pad. The trim applies to both modes.
  void FollowMode();

  // The pad colour's swatch: drops its menu down.
  void shPadColorMouseDown();
  // "Colour...": the colour dialog (the binding refreshes the preview on a colour chosen).
  void pmnuPadColourClick();
  // "Transparent": "PadColor" becomes kColorNone, and the destination preview follows.
  void pmnuPadTransparentClick();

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
