/*
 * Binds every JobSettings field to the widget that shows it, using a name table that runs parallel
 * to the field table. The constructor resolves each name once, either to a child widget of the
 * option pages or to the font dialog, and checks that the widget is the kind the field needs. It
 * also fills each choice list's items and each number's range from the field table. After that,
 * Assign/AssignField push settings into the cached controls and ReadInto pulls them back; all
 * three rely on the kind check the constructor already made.
 */
#include "app/OptionControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QWidget>

#include "app/FontDlg.h"
#include "util/ui/SpinEdit.h"
#include "watermark/ui/ColorSwatch.h"

namespace {

// The control name of the six font fields: the font dialog.
constexpr char kFontDlg[] = "FontDlg";

// clang-format off
constexpr OptionControlRow kRows[] = {
    {JobField::InitDir,          nullptr},
    {JobField::WatermarkChecked, "cbAddWatermark"},
    {JobField::AspectRatio,      "cbAspectRatio"},
    {JobField::Filter,           "cbFilter"},
    {JobField::ChangeDPI,        "cbChangeDPI"},
    {JobField::NewDPI,           "seNewDPI"},
    {JobField::JPEGQuality,      "cbJPEG_Quality"},
    {JobField::KeepDateTime,     "cbKeepDateTime"},
    {JobField::RemoveExif,       "cbRemoveExif"},
    {JobField::KeepQuality,      "cbKeepQuality"},
    {JobField::OutputFormat,     "cbOutputFormat"},
    {JobField::PNGComp,          "cbPNG_Compression"},
    {JobField::RenameChecked,    "cbRename"},
    {JobField::ResizeChecked,    "cbResize"},
    {JobField::RsAlign,          "cbRsAlign"},
    {JobField::RsMode,           "cbRsMode"},
    {JobField::RsType,           "cbRsType"},
    {JobField::RsValign,         "cbRsValign"},
    {JobField::TIFFComp,         "cbTIFF_Compression"},
    {JobField::OutputFolder,     "edtOutputFolder"},
    {JobField::RnMask,           "edtRnMask"},
    {JobField::WmType,           "cmWmType"},
    {JobField::WmText,           "edtWmText"},
    {JobField::WmImage,          "feWmImage"},
    {JobField::RemoveBgChecked,  "cbRemoveBg"},
    {JobField::WmBgColor,        "shBgColor"},
    {JobField::WmPosit,          "cbWmPosit"},
    {JobField::WmAngle,          "seWmAngle"},
    {JobField::WmTrans,          "seWmTrans"},
    {JobField::RsHeight,         "seRsHeight"},
    {JobField::RsWidth,          "seRsWidth"},
    {JobField::StartNo,          "seStartNo"},
    {JobField::BmpColor,         "cbBmpColor"},
    {JobField::GIFColor,         "cbGIFColor"},
    {JobField::PCXColor,         "cbPCXColor"},
    {JobField::TGAColor,         "cbTGAColor"},
    {JobField::ChangeCase,       "cbChangeCase"},
    {JobField::FontName,         kFontDlg},
    {JobField::FontColor,        kFontDlg},
    {JobField::FontSize,         kFontDlg},
    {JobField::FontCharSet,      kFontDlg},
    {JobField::FontStyle,        kFontDlg},
    {JobField::FontPitch,        kFontDlg},
    {JobField::WebPQuality,      "cbWebP_Quality"},
    {JobField::WebPLossless,     "cbWebP_Lossless"},
    {JobField::AVIFQuality,      "cbAVIF_Quality"},
    {JobField::AVIFSpeed,        "cbAVIF_Speed"},
    {JobField::WmRelSize,        "seWmRelSize"},
    {JobField::WmAutoColor,      "cbWmAutoColor"},
    {JobField::FlattenColor,     "shFlattenColor"},
};
// clang-format on

static_assert(std::size(kRows) == kJobFieldCount);

// Checked at compile time: row i must carry the JobField whose value is i. That lets ControlNameOf
// and Control index kRows and Controls directly by the field's number instead of searching.
constexpr bool RowsFollowTheFieldTable() {
  for (int i = 0; i < kJobFieldCount; ++i)
    if (static_cast<int>(kRows[i].Field) != i) return false;
  return true;
}
static_assert(RowsFollowTheFieldTable(), "one row per field, in the field table's order");

// The numeric property of the watermark font that a font field holds; nullptr for the name.
int* FontNumber(WatermarkFont& font, JobField field) {
  // The default case covers FontName as well as every field that is not a font field. A nullptr
  // result therefore means "use the font's Name" only for fields whose control is the font dialog.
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

// Pages are searched in list order and findChild looks through all descendants. If the same object
// name occurs more than once, the first match in the first page that has it wins.
QWidget* FindControl(const QList<QWidget*>& pages, const QString& name) {
  for (QWidget* page : pages)
    if (auto* control = page->findChild<QWidget*>(name)) return control;
  return nullptr;
}

// The widget as the kind of control the field needs, set up from the field table (a choice's
// items, a number's range and typed length); nullptr when it is not that kind.
QWidget* FindKind(const FieldInfo& f, QWidget* widget) {
  switch (f.Kind) {
    case FieldKind::Switch:
      return qobject_cast<QCheckBox*>(widget);
    case FieldKind::Choice: {
      auto* list = qobject_cast<QComboBox*>(widget);
      if (!list) return nullptr;
      const QSignalBlocker quiet(list);
      // Clearing first makes the field table the only source of the items, whatever the form held.
      // The blocker keeps the clear and the adds from firing the list's change reactions during
      // setup.
      list->clear();
      for (const char* item : f.Items) list->addItem(QString::fromUtf8(item));
      // The popup is allowed at least 12 rows and never fewer than the item count. For example, 5
      // items give 12 and 20 items give 20, so a list is never cut short by a scroll bar.
      list->setMaxVisibleItems(std::max(12, list->count()));
      return list;
    }
    case FieldKind::Number: {
      auto* spin = qobject_cast<TSpinEdit*>(widget);
      if (!spin) return nullptr;
      const QSignalBlocker quiet(spin);
      spin->setRange(f.Min, f.Max);
      // Like the items of a choice, the range and the typed length are set with signals blocked,
      // so no reaction runs while the constructor is still filling Controls.
      spin->SetMaxLength(f.MaxLength);
      return spin;
    }
    case FieldKind::Text:
      return qobject_cast<QLineEdit*>(widget);
    case FieldKind::Colour:
      return qobject_cast<TColorSwatch*>(widget);
    case FieldKind::FontName:
    case FieldKind::FontNumber:
      // Font fields name kFontDlg, which the constructor handles before calling this. Reaching
      // here returns nullptr, which the constructor treats as a missing control.
      return nullptr;
  }
  return nullptr;
}

}  // namespace

std::span<const OptionControlRow> OptionControlRows() { return kRows; }

// Valid for every JobField only because of the two static_asserts above, which tie row i to field
// i.
const char* ControlNameOf(JobField field) { return kRows[static_cast<int>(field)].Control; }

TOptionControls::TOptionControls(const QList<QWidget*>& pages, TFontDlg* fontDlg)
    : FontDlg(fontDlg) {
  // Controls is filled in field-table order. A field whose widget has the wrong class yields
  // nullptr from FindKind and stops the program just as a missing name does.
  for (const FieldInfo& f : JobFields()) {
    const char* name = ControlNameOf(f.Id);
    // Only InitDir has a null name. Its slot in Controls stays nullptr, and every other method
    // skips it for that reason.
    if (!name) continue;
    QObject* control = nullptr;
    // The names are compared by content rather than by pointer, so any row spelled "FontDlg" maps
    // to the font dialog.
    if (qstrcmp(name, kFontDlg) == 0) {
      control = fontDlg;
    } else {
      control = FindKind(f, FindControl(pages, QLatin1String(name)));
    }
    // qFatal does not return. Every slot other than InitDir's is therefore non-null once the
    // constructor finishes, and that holds for every page set that gets this far.
    if (!control) qFatal("The option control %s of %s is missing from the pages", name, f.Key);
    Controls[static_cast<int>(f.Id)] = control;
  }
}

void TOptionControls::Assign(const JobSettings& settings) const {
  for (const FieldInfo& f : JobFields()) AssignField(f.Id, settings);
}

void TOptionControls::AssignField(JobField field, const JobSettings& settings) const {
  QObject* control = Control(field);
  if (!control) return;
  // Font fields are written straight into the dialog's Font. No widget is involved, so no signal
  // is emitted.
  if (control == FontDlg) {
    if (int* number = FontNumber(FontDlg->Font, field))
      *number = settings.Int(field);
    else
      FontDlg->Font.Name = settings.Text(field);
    return;
  }
  // The static_casts below are sound because the constructor stored only widgets that FindKind
  // accepted for the field's kind.
  switch (FieldOf(field).Kind) {
    case FieldKind::Switch:
      static_cast<QCheckBox*>(control)->setChecked(settings.On(field));
      break;
    case FieldKind::Choice: {
      // A choice is assigned without its reaction; an index outside the list selects none.
      auto* list = static_cast<QComboBox*>(control);
      const QSignalBlocker quiet(list);
      const int index = settings.Int(field);
      // Any index outside the list selects none. For example, with 7 items a stored 9 or -2
      // becomes kNoChoice instead of an out-of-range selection.
      list->setCurrentIndex(index >= 0 && index < list->count() ? index : kNoChoice);
      break;
    }
    case FieldKind::Number:
      static_cast<TSpinEdit*>(control)->setValue(settings.Int(field));
      break;
    case FieldKind::Text:
      static_cast<QLineEdit*>(control)->setText(settings.Text(field));
      break;
    case FieldKind::Colour:
      static_cast<TColorSwatch*>(control)->SetColorValue(settings.Int(field));
      break;
    case FieldKind::FontName:
    case FieldKind::FontNumber:
      break;
  }
}

void TOptionControls::ReadInto(JobSettings& settings) const {
  for (const FieldInfo& f : JobFields()) {
    const QObject* control = Control(f.Id);
    // Skips InitDir, whose slot is null, so its value in settings is never overwritten.
    if (!control) continue;
    if (control == FontDlg) {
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
        // When nothing is selected, QComboBox reports -1, and that -1 is what gets stored.
        settings.SetInt(f.Id, static_cast<const QComboBox*>(control)->currentIndex());
        break;
      case FieldKind::Number:
        settings.SetInt(f.Id, static_cast<const TSpinEdit*>(control)->value());
        break;
      case FieldKind::Text:
        settings.SetText(f.Id, static_cast<const QLineEdit*>(control)->text());
        break;
      case FieldKind::Colour:
        settings.SetInt(f.Id, static_cast<const TColorSwatch*>(control)->ColorValue());
        break;
      case FieldKind::FontName:
      case FieldKind::FontNumber:
        break;
    }
  }
}
