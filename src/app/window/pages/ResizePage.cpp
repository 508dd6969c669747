/*
 * Sets up the resize page: the size presets and pad colour menus, the coupling of width and
 * height, and which controls are enabled for the chosen mode, type and focus. Preview refreshes
 * come from the binding table, except where the page sets values itself: choosing a transparent
 * pad and picking a preset emit DestinationAffected directly. The page's change lock keeps the
 * coupling from feeding back on itself and keeps presets from being reshaped by it.
 * FollowChangeDPI runs once in the constructor so the DPI field starts out matching its check box.
 */
#include "app/window/pages/ResizePage.h"

#include <QMenu>

#include "settings/JobChoices.h"
#include "ui_ResizePage.h"
#include "util/ColorValue.h"
#include "util/ui/WindowLook.h"
#include "watermark/ui/ColorSwatch.h"

namespace {

// The captions of the size presets, item 1 to 6 (the sizes are SizePreset's).
constexpr const char* kPresetCaptions[] = {"Avatar (100x75)",         "Thumbnail (160x120)",
                                           "Website/Email (320x240)", "Message Board (640x480)",
                                           "15\" Screen (800x600)",   "17\" Screen (1024x768)"};

}  // namespace

TResizePage::TResizePage(QWidget* parent)
    : TStepPage(parent), UiForm(std::make_unique<Ui::TResizePage>()) {
  UiForm->setupUi(this);
  SetUpStepBox(UiForm->cbResize);

  pMenuSize = new QMenu(this);
  pMenuSize->setObjectName(QStringLiteral("pMenuSize"));
  // Item n carries n in its data, 1 to 6, which pMenuSize1Click hands to SizePreset, so a caption
  // names the right size only while both lists keep the same order.
  for (int n = 1; n <= int(std::size(kPresetCaptions)); ++n) {
    QAction* item = pMenuSize->addAction(QString::fromUtf8(kPresetCaptions[n - 1]));
    item->setObjectName(QStringLiteral("pMenuSize%1").arg(n));
    item->setData(n);
    connect(item, &QAction::triggered, this, [this, item] { pMenuSize1Click(item); });
  }
  UiForm->btnPSize->setMenu(pMenuSize);
  UiForm->btnPSize->setIcon(ProgramIcon(QStringLiteral("resize")));
  UiForm->btnPSize->setToolButtonStyle(Qt::ToolButtonIconOnly);

  // The preview follows these controls through the binding table; the page keeps the coupling
  // and the enabling.
  connect(UiForm->seRsWidth, &QSpinBox::valueChanged, this, [this] { LinkWidthHeight(true); });
  connect(UiForm->seRsHeight, &QSpinBox::valueChanged, this, [this] { LinkWidthHeight(false); });
  connect(UiForm->cbRsMode, &QComboBox::currentIndexChanged, this, &TResizePage::FollowMode);
  connect(UiForm->cbRsType, &QComboBox::currentIndexChanged, this, &TResizePage::FollowMode);
  connect(UiForm->cbRsFocus, &QComboBox::currentIndexChanged, this, &TResizePage::FollowMode);
  // The pad colour menu has two items and is opened by a press on the swatch rather than by a
  // button.
  pMenuPadColor = new QMenu(this);
  pMenuPadColor->setObjectName(QStringLiteral("pMenuPadColor"));
  QAction* colour = pMenuPadColor->addAction(QStringLiteral("Colour..."));
  colour->setObjectName(QStringLiteral("pmnuPadColour"));
  connect(colour, &QAction::triggered, this, &TResizePage::pmnuPadColourClick);
  QAction* transparent = pMenuPadColor->addAction(QStringLiteral("Transparent"));
  transparent->setObjectName(QStringLiteral("pmnuPadTransparent"));
  // Checkable so that shPadColorMouseDown can show a tick when the pad is already transparent.
  transparent->setCheckable(true);
  connect(transparent, &QAction::triggered, this, &TResizePage::pmnuPadTransparentClick);
  connect(UiForm->shPadColor, &TColorSwatch::Pressed, this, &TResizePage::shPadColorMouseDown);
  connect(UiForm->cbChangeDPI, &QCheckBox::toggled, this, &TResizePage::FollowChangeDPI);
  // Run once because toggled fires only on a change, and the form's initial state of the check box
  // must still set the enabling.
  FollowChangeDPI();
}

TResizePage::~TResizePage() = default;

QCheckBox* TResizePage::cbResize() const { return UiForm->cbResize; }
QCheckBox* TResizePage::cbAspectRatio() const { return UiForm->cbAspectRatio; }
TSpinEdit* TResizePage::seRsWidth() const { return UiForm->seRsWidth; }
TSpinEdit* TResizePage::seRsHeight() const { return UiForm->seRsHeight; }
QComboBox* TResizePage::cbRsMode() const { return UiForm->cbRsMode; }
QComboBox* TResizePage::cbRsType() const { return UiForm->cbRsType; }
QComboBox* TResizePage::cbRsAlign() const { return UiForm->cbRsAlign; }
QComboBox* TResizePage::cbRsValign() const { return UiForm->cbRsValign; }
QComboBox* TResizePage::cbFilter() const { return UiForm->cbFilter; }
QCheckBox* TResizePage::cbChangeDPI() const { return UiForm->cbChangeDPI; }
TSpinEdit* TResizePage::seNewDPI() const { return UiForm->seNewDPI; }
QToolButton* TResizePage::btnPSize() const { return UiForm->btnPSize; }
QComboBox* TResizePage::cbRsFocus() const { return UiForm->cbRsFocus; }
TSpinEdit* TResizePage::seTrimBorders() const { return UiForm->seTrimBorders; }
TSpinEdit* TResizePage::seRsSharpen() const { return UiForm->seRsSharpen; }
TColorSwatch* TResizePage::shPadColor() const { return UiForm->shPadColor; }

// LinkWidthHeight: the other field follows the changed one at the reference proportions (its
// own handler and its preview delay do nothing meanwhile, as the lock is held); the preview's
// delay restarts for the changed field alone.
void TResizePage::LinkWidthHeight(bool widthChanged) {
  // Zero reference sides are replaced with the defaults before every use, so the coupling never
  // works from a zero proportion.
  if (ReferenceWidth == 0) ReferenceWidth = kReferenceWidth;
  if (ReferenceHeight == 0) ReferenceHeight = kReferenceHeight;
  // Nothing is coupled while the aspect ratio is off, or while the lock is held: then the change
  // came from the other field's handler or from a preset, which sets both sides itself.
  if (!UiForm->cbAspectRatio->isChecked() || Lock().Held()) return;
  // Holding the lock while setting the other field makes that field's handler return at once, so
  // the two fields do not bounce between each other; at the 4:3 reference, a width of 800 couples
  // to a height of 600 before ClampToSizeField.
  const TChangeLock::Guard hold(Lock());
  if (widthChanged)
    UiForm->seRsHeight->setValue(ClampToSizeField(
        CoupledHeight(UiForm->seRsWidth->value(), ReferenceWidth, ReferenceHeight)));
  else
    UiForm->seRsWidth->setValue(ClampToSizeField(
        CoupledWidth(UiForm->seRsHeight->value(), ReferenceWidth, ReferenceHeight)));
}

void TResizePage::FollowMode() {
  // Only Cut is Cut: a mode with nothing selected resizes as Fill, a type with nothing selected
  // as "Use width and height(keep aspect)".
  const bool cut = UiForm->cbRsMode->currentIndex() == ResizeMode::Cut;
  // With nothing selected the index is -1, which is neither FillAndCrop nor FitAndPad, so crop and
  // pad are both false.
  const int type = UiForm->cbRsType->currentIndex();
  const bool crop = !cut && type == ResizeType::FillAndCrop;
  const bool pad = !cut && type == ResizeType::FitAndPad;
  const bool aligned = UiForm->cbRsFocus->currentIndex() == ResizeFocus::Alignment;
  UiForm->cbRsType->setEnabled(!cut);
  UiForm->cbFilter->setEnabled(!cut);
  // For example, Fill with FitAndPad and focus "Alignment" enables type, filter, sharpening,
  // focus, both alignments and the pad colour.
  UiForm->cbRsAlign->setEnabled(cut || ((crop || pad) && aligned));
  UiForm->cbRsValign->setEnabled(cut || ((crop || pad) && aligned));
  UiForm->cbRsFocus->setEnabled(crop || pad);
  UiForm->seRsSharpen->setEnabled(!cut);
  UiForm->shPadColor->setEnabled(pad);
}

void TResizePage::shPadColorMouseDown() {
  // The menu opens only while the pad colour applies, that is for a fit and pad.
  if (!UiForm->shPadColor->isEnabled()) return;
  // The item is found by the object name given in the constructor; its tick mirrors whether the
  // colour is kColorNone.
  pMenuPadColor->findChild<QAction*>(QStringLiteral("pmnuPadTransparent"))
      ->setChecked(UiForm->shPadColor->ColorValue() == kColorNone);
  // Pops up just under the swatch's bottom-left corner, mapped to screen coordinates.
  pMenuPadColor->popup(UiForm->shPadColor->mapToGlobal(QPoint(0, UiForm->shPadColor->height())));
}

void TResizePage::pmnuPadColourClick() {
  UiForm->shPadColor->ChooseColor(QStringLiteral("Colour of the padding"));
}

void TResizePage::pmnuPadTransparentClick() {
  // Choosing Transparent when the pad already is transparent emits nothing, so the preview is not
  // redrawn for no change.
  if (UiForm->shPadColor->ColorValue() == kColorNone) return;
  UiForm->shPadColor->SetColorValue(kColorNone);
  // The swatch is set here rather than through its dialog, so the page asks for the refresh
  // itself, with the refresh kind of PadColor.
  emit DestinationAffected(RefreshOf(JobField::PadColor));
}

void TResizePage::pMenuSize1Click(QAction* item) {
  // A null item, or a number for which SizePreset gives no valid size, leaves both fields
  // unchanged.
  const QSize size = item ? SizePreset(item->data().toInt()) : QSize();
  if (!size.isValid()) return;
  {
    // The guard makes LinkWidthHeight return for both setValue calls, so the preset's exact size
    // stands even with the aspect ratio on; the block releases it before the refresh is emitted.
    const TChangeLock::Guard hold(Lock());
    UiForm->seRsWidth->setValue(size.width());
    UiForm->seRsHeight->setValue(size.height());
  }
  // One refresh after both sides are set, instead of one per field.
  emit DestinationAffected(DestinationRefresh::IfShown);
}

void TResizePage::FollowChangeDPI() {
  const bool on = UiForm->cbChangeDPI->isChecked();
  UiForm->lbDPI->setEnabled(on);
  UiForm->seNewDPI->setEnabled(on);
}
