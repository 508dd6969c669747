/*
 * Maps each job field to the widget that edits it and says how a change should refresh the
 * destination preview. kRows is indexed by the JobField number, and that order is checked at
 * compile time. TOptionControls looks up each widget once, by name, at construction. Assign then
 * writes settings into the widgets, ReadInto reads them back, and ConnectRefresh wires each change
 * signal to a callback. All six font fields map to the font dialog, whose Font member holds their
 * values.
 */
#include "app/window/pages/OptionControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QWidget>

#include "app/window/pages/FontDlg.h"
#include "util/ui/SpinEdit.h"
#include "watermark/ui/ColorSwatch.h"

namespace {

// The control name of the six font fields: the font dialog.
constexpr char kFontDlg[] = "FontDlg";

using enum DestinationRefresh;

// clang-format off
constexpr OptionControlRow kRows[] = {
    {JobField::InitDir,          nullptr,              Never},
    {JobField::WatermarkChecked, "cbAddWatermark",     IfShown},
    {JobField::AspectRatio,      "cbAspectRatio",      Never},
    {JobField::Filter,           "cbFilter",           Update},
    {JobField::ChangeDPI,        "cbChangeDPI",        Update},
    {JobField::NewDPI,           "seNewDPI",           Delayed},
    {JobField::JPEGQuality,      "cbJPEG_Quality",     Update},
    {JobField::KeepDateTime,     "cbKeepDateTime",     Never},
    {JobField::RemoveExif,       "cbRemoveExif",       Update},
    {JobField::KeepQuality,      "cbKeepQuality",      Update},
    {JobField::OutputFormat,     "cbOutputFormat",     Always},
    {JobField::PNGComp,          "cbPNG_Compression",  Update},
    {JobField::RenameChecked,    "cbRename",           Never},
    {JobField::ResizeChecked,    "cbResize",           IfShown},
    {JobField::RsAlign,          "cbRsAlign",          Update},
    {JobField::RsMode,           "cbRsMode",           IfShown},
    {JobField::RsType,           "cbRsType",           Update},
    {JobField::RsValign,         "cbRsValign",         Update},
    {JobField::TIFFComp,         "cbTIFF_Compression", Update},
    {JobField::OutputFolder,     "edtOutputFolder",    Never},
    {JobField::RnMask,           "edtRnMask",          Never},
    {JobField::WmType,           "cmWmType",           Update},
    {JobField::WmText,           "edtWmText",          Delayed},
    {JobField::WmImage,          "feWmImage",          Never},  // WatermarkPage checks it
    {JobField::RemoveBgChecked,  "cbRemoveBg",         Update},
    {JobField::WmBgColor,        "shBgColor",          Update},
    {JobField::WmPosit,          "cbWmPosit",          Update},
    {JobField::WmAngle,          "seWmAngle",          Delayed},
    {JobField::WmTrans,          "seWmTrans",          Delayed},
    {JobField::RsHeight,         "seRsHeight",         Delayed},
    {JobField::RsWidth,          "seRsWidth",          Delayed},
    {JobField::StartNo,          "seStartNo",          Never},
    {JobField::BmpColor,         "cbBmpColor",         Update},
    {JobField::GIFColor,         "cbGIFColor",         Update},
    {JobField::PCXColor,         "cbPCXColor",         Update},
    {JobField::TGAColor,         "cbTGAColor",         Update},
    {JobField::ChangeCase,       "cbChangeCase",       Never},
    {JobField::FontName,         kFontDlg,             Always},
    {JobField::FontColor,        kFontDlg,             Always},
    {JobField::FontSize,         kFontDlg,             Always},
    {JobField::FontCharSet,      kFontDlg,             Always},
    {JobField::FontStyle,        kFontDlg,             Always},
    {JobField::FontPitch,        kFontDlg,             Always},
    {JobField::WebPQuality,      "cbWebP_Quality",     Update},
    {JobField::WebPLossless,     "cbWebP_Lossless",    Update},
    {JobField::AVIFQuality,      "cbAVIF_Quality",     Update},
    {JobField::AVIFSpeed,        "cbAVIF_Speed",       Update},
    {JobField::WmRelSize,        "seWmRelSize",        Delayed},
    {JobField::WmAutoColor,      "cbWmAutoColor",      Update},
    {JobField::FlattenColor,     "shFlattenColor",     Update},
    {JobField::MetaRemove,       "cbMetaRemove",       Update},
    {JobField::MetaAuthor,       "edtMetaAuthor",      Delayed},
    {JobField::MetaCopyright,    "edtMetaCopyright",   Delayed},
    // Where replaced files go, not what the picture looks like.
    {JobField::TrashReplaced,    "cbTrashReplaced",    Never},
    // The extra sizes: the destination preview may show any of them. Their names and folders
    // do not change the picture.
    {JobField::Extra1Checked,    "cbExtra1",          Update},
    {JobField::Extra1Width,      "seExtra1Width",     Delayed},
    {JobField::Extra1Height,     "seExtra1Height",    Delayed},
    {JobField::Extra1Format,     "cbExtra1Format",    Update},
    {JobField::Extra1Option,     "seExtra1Option",    Delayed},
    {JobField::Extra1Suffix,     "edtExtra1Suffix",   Never},
    {JobField::Extra1Folder,     "edtExtra1Folder",   Never},
    {JobField::Extra2Checked,    "cbExtra2",          Update},
    {JobField::Extra2Width,      "seExtra2Width",     Delayed},
    {JobField::Extra2Height,     "seExtra2Height",    Delayed},
    {JobField::Extra2Format,     "cbExtra2Format",    Update},
    {JobField::Extra2Option,     "seExtra2Option",    Delayed},
    {JobField::Extra2Suffix,     "edtExtra2Suffix",   Never},
    {JobField::Extra2Folder,     "edtExtra2Folder",   Never},
    {JobField::Extra3Checked,    "cbExtra3",          Update},
    {JobField::Extra3Width,      "seExtra3Width",     Delayed},
    {JobField::Extra3Height,     "seExtra3Height",    Delayed},
    {JobField::Extra3Format,     "cbExtra3Format",    Update},
    {JobField::Extra3Option,     "seExtra3Option",    Delayed},
    {JobField::Extra3Suffix,     "edtExtra3Suffix",   Never},
    {JobField::Extra3Folder,     "edtExtra3Folder",   Never},
    {JobField::Extra4Checked,    "cbExtra4",          Update},
    {JobField::Extra4Width,      "seExtra4Width",     Delayed},
    {JobField::Extra4Height,     "seExtra4Height",    Delayed},
    {JobField::Extra4Format,     "cbExtra4Format",    Update},
    {JobField::Extra4Option,     "seExtra4Option",    Delayed},
    {JobField::Extra4Suffix,     "edtExtra4Suffix",   Never},
    {JobField::Extra4Folder,     "edtExtra4Folder",   Never},
    // The shaping to the box. "Transparent" in the pad colour's menu sets the swatch too
    // (kColorNone), and refreshes the preview itself.
    {JobField::RsFocus,          "cbRsFocus",         Update},
    {JobField::PadColor,         "shPadColor",        Update},
    {JobField::TrimBorders,      "seTrimBorders",     Delayed},
    {JobField::RsSharpen,        "seRsSharpen",       Delayed},
    {JobField::Extra1Fit,        "cbExtra1Fit",       Update},
    {JobField::Extra2Fit,        "cbExtra2Fit",       Update},
    {JobField::Extra3Fit,        "cbExtra3Fit",       Update},
    {JobField::Extra4Fit,        "cbExtra4Fit",       Update},
    {JobField::JXLQuality,       "cbJXL_Quality",      Update},
    {JobField::JXLLossless,      "cbJXL_Lossless",     Update},
    {JobField::JXLEffort,        "cbJXL_Effort",       Update},
    {JobField::ColorOutput,      "cbColorOutput",      Update},
    // The size limit of each output file and the lowest quality its search may use.
    {JobField::MaxFileKB,        "seMaxFileKB",        Delayed},
    {JobField::Extra1MaxKB,      "seExtra1MaxKB",      Delayed},
    {JobField::Extra2MaxKB,      "seExtra2MaxKB",      Delayed},
    {JobField::Extra3MaxKB,      "seExtra3MaxKB",      Delayed},
    {JobField::Extra4MaxKB,      "seExtra4MaxKB",      Delayed},
    {JobField::MinQuality,       "seMinQuality",       Delayed},
};
// clang-format on

static_assert(std::size(kRows) == kJobFieldCount);

// Checks that row i holds field i for every i, so the direct indexing in ControlNameOf and
// RefreshOf finds the right row. Together with the size check, a row that is missing, extra or out
// of order stops the build.
constexpr bool RowsFollowTheFieldTable() {
  for (int i = 0; i < kJobFieldCount; ++i)
    if (static_cast<int>(kRows[i].Field) != i) return false;
  return true;
}
static_assert(RowsFollowTheFieldTable(), "one row per field, in the field table's order");

// The numeric property of the watermark font that a font field holds; nullptr for the name.
int* FontNumber(WatermarkFont& font, JobField field) {
  // The name is the one font field that is text; callers read and write it through Font.Name when
  // this gives nullptr.
  switch (field) {
    case JobField::FontColor:
      return &font.Color;
    case JobField::FontSize:
      return &font.Size;
    case JobField::FontCharSet:
      return &font.CharSet;
    case JobField::FontStyle:
      return &font.Style;
    case JobField::FontPitch:
      return &font.Pitch;
    default:
      return nullptr;
  }
}

// Pages are searched in order and the first match wins; findChild also searches nested children.
QWidget* FindControl(const QList<QWidget*>& pages, const QString& name) {
  for (QWidget* page : pages)
    if (auto* control = page->findChild<QWidget*>(name)) return control;
  return nullptr;
}

// The widget as the kind of control the field needs, set up from the field table (a choice's
// items, a number's range and typed length); nullptr when it is not that kind.
QWidget* FindKind(const FieldInfo& f, QWidget* widget) {
  // Choices and numbers are reset from the field table under a signal blocker, so this set-up runs
  // no change slots.
  switch (f.Kind) {
    case FieldKind::Switch:
      return qobject_cast<QCheckBox*>(widget);
    case FieldKind::Choice: {
      auto* list = qobject_cast<QComboBox*>(widget);
      if (!list) return nullptr;
      const QSignalBlocker quiet(list);
      // The table's items replace the list's own, so an item's index is the value stored for the
      // field.
      list->clear();
      for (const char* item : f.Items) list->addItem(QString::fromUtf8(item));
      // At least 12 rows show; a longer list shows every item, so 15 items give 15 rows.
      list->setMaxVisibleItems(std::max(12, list->count()));
      return list;
    }
    case FieldKind::Number: {
      auto* spin = qobject_cast<TSpinEdit*>(widget);
      if (!spin) return nullptr;
      const QSignalBlocker quiet(spin);
      // The range and the typed length come from the table, before any value is assigned.
      spin->setRange(f.Min, f.Max);
      spin->SetMaxLength(f.MaxLength);
      return spin;
    }
    case FieldKind::Text:
      return qobject_cast<QLineEdit*>(widget);
    case FieldKind::Colour:
      return qobject_cast<TColorSwatch*>(widget);
    // Font fields get the font dialog from the constructor instead, so here they match no widget.
    case FieldKind::FontName:
    case FieldKind::FontNumber:
      return nullptr;
  }
  return nullptr;
}

}  // namespace

// The whole table, in JobField order.
std::span<const OptionControlRow> OptionControlRows() { return kRows; }

// Indexed by the field's number. The result is nullptr for a field with no control, such as
// InitDir.
const char* ControlNameOf(JobField field) { return kRows[static_cast<int>(field)].Control; }

DestinationRefresh RefreshOf(JobField field) { return kRows[static_cast<int>(field)].Refresh; }

TOptionControls::TOptionControls(const QList<QWidget*>& pages, TFontDlg* fontDlg)
    : FontDlg(fontDlg) {
  // A field with no control name is skipped and gets no entry in Controls.
  for (const FieldInfo& f : JobFields()) {
    const char* name = ControlNameOf(f.Id);
    if (!name) continue;
    QObject* control = nullptr;
    // Compares the strings' contents, not their pointers.
    if (qstrcmp(name, kFontDlg) == 0) {
      control = fontDlg;
    } else {
      control = FindKind(f, FindControl(pages, QLatin1String(name)));
    }
    // qFatal ends the program, so a renamed widget, a missing one or one of the wrong kind
    // (FindKind gives nullptr) stops it at start-up, naming both the control and the field key.
    if (!control) qFatal("The option control %s of %s is missing from the pages", name, f.Key);
    Controls[static_cast<int>(f.Id)] = control;
  }
}

// Every field, in table order, each through AssignField.
void TOptionControls::Assign(const JobSettings& settings) const {
  for (const FieldInfo& f : JobFields()) AssignField(f.Id, settings);
}

void TOptionControls::AssignField(JobField field, const JobSettings& settings) const {
  QObject* control = Control(field);
  if (!control) return;
  // Font fields go straight into FontDlg->Font. Nothing is emitted here (FontChosen comes only
  // from Execute), so a load does not refresh the preview through that connection.
  if (control == FontDlg) {
    if (int* number = FontNumber(FontDlg->Font, field))
      *number = settings.Int(field);
    else
      FontDlg->Font.Name = settings.Text(field);
    return;
  }
  // The field's kind tells which widget class the control was checked to be in the constructor.
  switch (FieldOf(field).Kind) {
    case FieldKind::Switch:
      static_cast<QCheckBox*>(control)->setChecked(settings.On(field));
      break;
    case FieldKind::Choice: {
      // A choice is assigned without its reaction; an index outside the list selects none.
      auto* list = static_cast<QComboBox*>(control);
      const QSignalBlocker quiet(list);
      const int index = settings.Int(field);
      // For example, a stored 7 in a 5-item list selects no item rather than clamping.
      list->setCurrentIndex(index >= 0 && index < list->count() ? index : kNoChoice);
      break;
    }
    // Switches, numbers and texts are set without a blocker, so their change signals can reach the
    // slots wired by ConnectRefresh.
    case FieldKind::Number:
      static_cast<TSpinEdit*>(control)->setValue(settings.Int(field));
      break;
    case FieldKind::Text:
      static_cast<QLineEdit*>(control)->setText(settings.Text(field));
      break;
    case FieldKind::Colour:
      static_cast<TColorSwatch*>(control)->SetColorValue(settings.Int(field));
      break;
    // Font kinds were handled by the font dialog branch above.
    case FieldKind::FontName:
    case FieldKind::FontNumber:
      break;
  }
}

void TOptionControls::ConnectRefresh(QObject* receiver,
                                     const std::function<void(DestinationRefresh)>& refresh) const {
  QList<const QObject*> connected;  // the font dialog holds six fields, and refreshes once
  // Each control is connected only once, with the refresh kind of its first row; all font rows are
  // Always, so the dialog's single connection uses Always.
  for (const OptionControlRow& row : kRows) {
    QObject* control = Control(row.Field);
    // Skips rows that never refresh, rows with no control, and controls already connected.
    if (!control || row.Refresh == DestinationRefresh::Never || connected.contains(control))
      continue;
    connected.append(control);
    // The lambda holds its own copy of refresh and this row's kind, so it stays valid after this
    // call returns.
    const auto changed = [refresh, how = row.Refresh] { refresh(how); };
    if (control == FontDlg) {
      // Only a font the user confirms refreshes the preview; loading settings into Font does not.
      QObject::connect(FontDlg, &TFontDlg::FontChosen, receiver, changed);
      continue;
    }
    switch (FieldOf(row.Field).Kind) {
      case FieldKind::Switch:
        // receiver is the context object: each connection ends when receiver is destroyed.
        QObject::connect(static_cast<QCheckBox*>(control), &QCheckBox::toggled, receiver, changed);
        break;
      case FieldKind::Choice:
        QObject::connect(static_cast<QComboBox*>(control), &QComboBox::currentIndexChanged,
                         receiver, changed);
        break;
      case FieldKind::Number:
        QObject::connect(static_cast<TSpinEdit*>(control), &QSpinBox::valueChanged, receiver,
                         changed);
        break;
      case FieldKind::Text:
        QObject::connect(static_cast<QLineEdit*>(control), &QLineEdit::textChanged, receiver,
                         changed);
        break;
      case FieldKind::Colour:
        // Colours refresh on ColorChosen, not on every SetColorValue.
        QObject::connect(static_cast<TColorSwatch*>(control), &TColorSwatch::ColorChosen, receiver,
                         changed);
        break;
      case FieldKind::FontName:
      case FieldKind::FontNumber:
        break;
    }
  }
}

// The reverse of Assign: each control's current state is written into settings, in table order.
void TOptionControls::ReadInto(JobSettings& settings) const {
  for (const FieldInfo& f : JobFields()) {
    const QObject* control = Control(f.Id);
    if (!control) continue;
    if (control == FontDlg) {
      // The five numbers and the name are read back from the dialog's Font, the value Execute last
      // confirmed or Assign last loaded.
      if (const int* number = FontNumber(FontDlg->Font, f.Id))
        settings.SetInt(f.Id, *number);
      else
        settings.SetText(f.Id, FontDlg->Font.Name);
      continue;
    }
    switch (f.Kind) {
      case FieldKind::Switch:
        settings.SetOn(f.Id, static_cast<const QCheckBox*>(control)->isChecked());
        break;
      case FieldKind::Choice:
        // A list with nothing selected gives -1, which is stored as it is.
        settings.SetInt(f.Id, static_cast<const QComboBox*>(control)->currentIndex());
        break;
      case FieldKind::Number:
        settings.SetInt(f.Id, static_cast<const TSpinEdit*>(control)->value());
        break;
      case FieldKind::Text:
        settings.SetText(f.Id, static_cast<const QLineEdit*>(control)->text());
        break;
      case FieldKind::Colour:
        // The swatch's value is stored as a plain integer, the same form Assign passes to
        // SetColorValue.
        settings.SetInt(f.Id, static_cast<const TColorSwatch*>(control)->ColorValue());
        break;
      case FieldKind::FontName:
      case FieldKind::FontNumber:
        break;
    }
  }
}
