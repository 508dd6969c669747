/*
 * Builds the job-option table from the field macro, pairing each row with the item texts of its
 * choice list, and offers lookups by field and by key. JobSettings keeps every field in two arrays
 * indexed by JobField: Ints for switches, choices, numbers, colours and font numbers, and Texts
 * for text and font-name fields. Each setter checks the row's kind, range and item count, so a
 * stored value stays within what its control could show. SetSpinText and SetFromSettingsText parse
 * their text first and then go through SetInt or SetText.
 */
#include "settings/JobSettings.h"

#include <QDir>
#include <QStandardPaths>
#include <algorithm>
#include <cctype>

#include "util/PathText.h"

namespace {

// The choice lists of the option controls, item by item.
constexpr const char* kNoItemsArray[1] = {nullptr};
// The span is zero-length over a one-element array because C++ has no zero-sized arrays. Rows
// without a list therefore get Items.size() == 0.
constexpr std::span<const char* const> kNoItems(kNoItemsArray, 0);
constexpr const char* kModeItems[] = {"Cut", "Fill"};
constexpr const char* kTypeItems[] = {"Use width and height",
                                      "Use height (keep aspect)",
                                      "Use width (keep aspect)",
                                      "Use width and height(keep aspect)",
                                      "Fill the box and crop (keep aspect)",
                                      "Fit into the box and pad to its size"};
constexpr const char* kFocusItems[] = {"Alignment", "Automatic"};
constexpr const char* kExtraFitItems[] = {"Fit inside", "Fill and crop", "Fit and pad"};
constexpr const char* kAlignItems[] = {"Left", "Center", "Right"};
constexpr const char* kValignItems[] = {"Top", "Middle", "Bottom"};
// No static_assert covers this list. Its order must follow ResampleFilter, so a new filter needs
// its item in the same place. The table's default 7 selects "Nearest(recommend)".
constexpr const char* kFilterItems[] = {"None",   "Triangle",   "Hermite",  "Bell",
                                        "Spline", "Lanczos3",   "Mitchell", "Nearest(recommend)",
                                        "Linear", "FastLinear", "Bilinear", "Bicubic"};
constexpr const char* kWmTypeItems[] = {"Input Text", "Image Logo"};
constexpr const char* kPositionItems[] = {"Randomize Position",
                                          "Top and Left",
                                          "Top and Center",
                                          "Top and Right",
                                          "Middle and Left",
                                          "Middle and Center",
                                          "Middle and Right",
                                          "Bottom and Left",
                                          "Bottom and Center",
                                          "Bottom and Right",
                                          "Automatic (calmest place)",
                                          "Tiled (whole picture)"};
constexpr const char* kOutputFormatItems[] = {
    "JPG (*.jpg)", "BMP (*.bmp)", "PNG (*.png)",   "TIF (*.tif)",   "GIF (*.gif)",
    "PCX (*.pcx)", "TGA (*.tga)", "WebP (*.webp)", "AVIF (*.avif)", "JPEG XL (*.jxl)"};
// Shared by the JPEG, WebP, AVIF and JPEG XL quality fields, where item i is 10 + 5 x i. So the
// defaults 14, 13, 10 and 16 mean 80, 75, 60 and 90.
constexpr const char* kJpegQualityItems[] = {"10", "15", "20", "25", "30", "35", "40",
                                             "45", "50", "55", "60", "65", "70", "75",
                                             "80", "85", "90", "95", "100"};
constexpr const char* kBmpColorItems[] = {"Use colors of original", "Black and White", "16 Colors",
                                          "256 Colors", "True Color"};
// The default AVIFSpeed 8 is speed 8. The default JXLEffort 6 is effort 7, because the items start
// at 1.
constexpr const char* kAvifSpeedItems[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
constexpr const char* kJxlEffortItems[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9"};
constexpr const char* kColorOutputItems[] = {"Keep the source's colour profile", "Convert to sRGB"};
constexpr const char* kPngItems[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
constexpr const char* kTiffItems[] = {"TIFF_UNCOMPRESSED", "TIFF_CCITT1D", "TIFF_G3FAX1D",
                                      "TIFF_G3FAX2D",      "TIFF_G4FAX",   "TIFF_LZW",
                                      "TIFF_PACKBITS"};
constexpr const char* kGifColorItems[] = {"Use colors of original",
                                          "Black and White",
                                          "4 Colors",
                                          "8 Colors",
                                          "16 Colors",
                                          "32 Colors",
                                          "64 Colors",
                                          "128 Colors",
                                          "256 Colors"};
constexpr const char* kPaletteItems[] = {"Use colors of original", "256 Colors", "True Color"};
constexpr const char* kMetaRemoveItems[] = {"Keep all", "Remove location and private data",
                                            "Remove all"};
constexpr const char* kCaseItems[] = {"Upper extension", "Lower extension", "Do not change"};

// The names of JobChoices.h count the same items.
static_assert(std::size(kModeItems) == ResizeMode::Fill + 1);
// Only the last enumerator of each list is checked. A list that gains or loses an item without its
// name then fails to compile.
static_assert(std::size(kTypeItems) == ResizeType::FitAndPad + 1);
static_assert(std::size(kFocusItems) == ResizeFocus::Automatic + 1);
static_assert(std::size(kExtraFitItems) == ExtraFit::FitAndPad + 1);
static_assert(std::size(kAlignItems) == HorizontalAlign::Right + 1);
static_assert(std::size(kValignItems) == VerticalAlign::Bottom + 1);
static_assert(std::size(kWmTypeItems) == WatermarkType::ImageLogo + 1);
static_assert(std::size(kPositionItems) == WatermarkPosition::Tiled + 1);
static_assert(std::size(kOutputFormatItems) == OutputFormat::Count);
static_assert(std::size(kCaseItems) == ChangeCase::Unchanged + 1);
static_assert(std::size(kTiffItems) == TiffCompressionChoice::PackBits + 1);
static_assert(std::size(kBmpColorItems) == BmpColor::TrueColor + 1);
static_assert(std::size(kGifColorItems) == GifColor::Colors256 + 1);
static_assert(std::size(kPaletteItems) == PaletteColor::TrueColor + 1);
static_assert(std::size(kMetaRemoveItems) == MetaRemove::RemoveAll + 1);
static_assert(std::size(kColorOutputItems) == ColorOutput::Srgb + 1);

// Each macro row becomes one FieldInfo in enum order, so kFields[i].Id is JobField(i). The items
// column becomes a span whose size is taken from its array.
constexpr FieldInfo kFields[] = {
#define QUILLOMAR_FIELD_ROW(key, kind, min, max, maxLength, defaultValue, defaultText, items) \
  {JobField::key, #key,        FieldKind::kind,                                               \
   min,           max,         maxLength,                                                     \
   defaultValue,  defaultText, std::span<const char* const>(items)},
    QUILLOMAR_JOB_FIELDS(QUILLOMAR_FIELD_ROW)
#undef QUILLOMAR_FIELD_ROW
};

// The table and the enum come from the same macro; this checks that both count the same rows.
static_assert(std::size(kFields) == kJobFieldCount);

bool IsChoice(const FieldInfo& f) { return f.Kind == FieldKind::Choice; }
// Colour rows also carry Min and Max (INT_MIN..INT_MAX), but only Number and FontNumber fields
// take typed spin text.
bool IsRanged(const FieldInfo& f) {
  return f.Kind == FieldKind::Number || f.Kind == FieldKind::FontNumber;
}

}  // namespace

std::span<const FieldInfo> JobFields() { return kFields; }

// Indexes the table directly, which relies on kFields being in JobField order.
const FieldInfo& FieldOf(JobField field) { return kFields[static_cast<int>(field)]; }

const FieldInfo* FindField(const QString& key) {
  // A linear search that returns the first row whose key matches in any letter case; "rswidth"
  // finds RsWidth.
  for (const FieldInfo& f : kFields)
    if (key.compare(QLatin1String(f.Key), Qt::CaseInsensitive) == 0) return &f;
  return nullptr;
}

QString FieldKey(JobField field) { return QLatin1String(FieldOf(field).Key); }

QString DefaultInitDir() {
#ifdef Q_OS_WIN
  return QStringLiteral("C:\\");
#else
  return WithTrailingBackslash(QDir::homePath());
#endif
}

QString DefaultOutputFolder() {
#ifdef Q_OS_WIN
  return QStringLiteral("D:\\");
#else
  const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  // Falls back to the home folder when Qt reports no Pictures location or the folder does not
  // exist.
  if (!pictures.isEmpty() && QDir(pictures).exists()) return WithTrailingBackslash(pictures);
  return WithTrailingBackslash(QDir::homePath());
#endif
}

JobSettings JobSettings::Defaults(const QString& appDir) {
  JobSettings s;
  for (const FieldInfo& f : kFields) {
    if (f.IsTextual()) {
      // Rows with a nullptr default text stay empty here and are set below.
      if (f.DefaultText) s.Texts[Index(f.Id)] = QString::fromUtf8(f.DefaultText);
    } else {
      // Written directly rather than through SetInt, so the table's defaults are stored without
      // clamping or list checks.
      s.Ints[Index(f.Id)] = f.DefaultValue;
    }
  }
  s.Texts[Index(JobField::InitDir)] = DefaultInitDir();
  s.Texts[Index(JobField::OutputFolder)] = DefaultOutputFolder();
  // appDir and "Data" each pass through WithTrailingBackslash before the next part is appended.
  s.Texts[Index(JobField::WmImage)] =
      WithTrailingBackslash(WithTrailingBackslash(appDir) + QStringLiteral("Data")) +
      QStringLiteral("dontcopy.png");
  return s;
}

void JobSettings::SetOn(JobField field, bool on) { SetInt(field, on ? 1 : 0); }

void JobSettings::SetInt(JobField field, int value) {
  const FieldInfo& f = FieldOf(field);
  switch (f.Kind) {
    case FieldKind::Switch:
      // Any nonzero value is stored as 1, so On() and SettingsText see only 0 or 1.
      value = value != 0 ? 1 : 0;
      break;
    case FieldKind::Choice:
      // For example, RsType 6 is past its six items (0..5) and becomes -1, the value of kNoChoice.
      if (value < 0 || value >= static_cast<int>(f.Items.size())) value = -1;
      break;
    case FieldKind::Number:
    case FieldKind::FontNumber:
      // RsWidth 12000 becomes 9999. FontSize's range is INT_MIN..INT_MAX, so for it the clamp
      // changes nothing.
      value = std::clamp(value, f.Min, f.Max);
      break;
    case FieldKind::Colour:
      break;
    case FieldKind::Text:
    case FieldKind::FontName:
      // Returns before the store, so the Ints entry of a text field is never written.
      return;
  }
  Ints[Index(field)] = value;
}

void JobSettings::SetText(JobField field, const QString& text) {
  if (FieldOf(field).IsTextual()) Texts[Index(field)] = text;
}

void JobSettings::SetSpinText(JobField field, const QString& text) {
  const FieldInfo& f = FieldOf(field);
  if (!IsRanged(f)) return;
  // The text is cut before it is trimmed. For NewDPI (length 3), " 123" becomes " 12", which reads
  // as 12, and "12345" for RsWidth becomes "1234". FontNumber rows have length 0 and are not cut.
  const QString typed = f.MaxLength > 0 ? text.left(f.MaxLength) : text;
  bool ok = false;
  const int value = typed.trimmed().toInt(&ok);
  // Unparsable text stores the minimum, such as 2 for RsWidth, rather than leaving the field as it
  // was.
  SetInt(field, ok ? value : f.Min);
}

bool JobSettings::SetFromSettingsText(JobField field, const QString& value) {
  const FieldInfo& f = FieldOf(field);
  if (f.IsTextual()) {
    SetText(field, value.trimmed());
    return true;
  }
  int number = 0;
  // Only text that is not an integer returns false. A parsed number still goes through SetInt, so
  // "RsType=9" stores -1 and returns true.
  if (!ParseSettingsInteger(value.trimmed(), &number)) return false;
  SetInt(field, number);
  return true;
}

QString JobSettings::SettingsText(JobField field) const {
  if (FieldOf(field).IsTextual()) return Text(field);
  // Always decimal, so a colour whose int is negative is written with a minus sign, not as "0x"
  // hex.
  return QString::number(Int(field));
}

QString JobSettings::ChoiceText(JobField field) const {
  const FieldInfo& f = FieldOf(field);
  if (!IsChoice(f)) return {};
  const int i = Int(field);
  // Returns empty for -1 (nothing selected) as well as for fields that are not choices.
  if (i < 0 || i >= static_cast<int>(f.Items.size())) return {};
  return QString::fromUtf8(f.Items[i]);
}

JobField FormatOptionField(int formatIndex) {
  switch (formatIndex) {
    case OutputFormat::Bmp:
      return JobField::BmpColor;
    case OutputFormat::Png:
      return JobField::PNGComp;
    case OutputFormat::Tif:
      return JobField::TIFFComp;
    case OutputFormat::Gif:
      return JobField::GIFColor;
    case OutputFormat::Pcx:
      return JobField::PCXColor;
    case OutputFormat::Tga:
      return JobField::TGAColor;
    case OutputFormat::WebP:
      return JobField::WebPQuality;
    case OutputFormat::Avif:
      return JobField::AVIFQuality;
    case OutputFormat::Jxl:
      return JobField::JXLQuality;
    default:
      // Covers OutputFormat::Jpg and any index outside the list.
      return JobField::JPEGQuality;
  }
}

bool ParseSettingsInteger(const QString& text, int* value) {
  bool ok = false;
  // A text must be longer than two characters to count as hex. So "0x" alone falls through to the
  // decimal path and fails on the 'x'.
  if (text.size() > 2 && text[0] == QLatin1Char('0') &&
      (text[1] == QLatin1Char('x') || text[1] == QLatin1Char('X'))) {
    const QStringView digits = QStringView(text).mid(2);
    // Hexadecimal covers the whole 32 bits, so "0xFFFFFFFF" is -1 as in the Windows program.
    for (const QChar c : digits)
      if (!isxdigit(c.toLatin1())) return false;
    const qulonglong v = digits.toULongLong(&ok, 16);
    // Values up to 32 bits pass and are reinterpreted as signed, so 0x80000000 becomes INT_MIN.
    // "0x100000000" is refused.
    if (!ok || v > 0xFFFFFFFFull) return false;
    *value = static_cast<int>(static_cast<quint32>(v));
    return true;
  }
  // Decimal: an optional sign and digits only (no blanks, no fraction).
  if (text.isEmpty()) return false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    // QChar::isDigit also accepts digits of other scripts; the check below 128 keeps only 0-9.
    if (c.isDigit() && c.unicode() < 128) continue;
    // A sign is allowed only first and only before digits, so "-" and "+" fail while "+5" gives 5.
    if (i == 0 && (c == QLatin1Char('-') || c == QLatin1Char('+')) && text.size() > 1) continue;
    return false;
  }
  const qlonglong v = text.toLongLong(&ok, 10);
  // "2147483648" parses as a long long but is outside int and is refused. Longer overflows already
  // fail through ok.
  if (!ok || v < INT_MIN || v > INT_MAX) return false;
  *value = static_cast<int>(v);
  return true;
}
