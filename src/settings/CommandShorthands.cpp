/*
 * Translates each shorthand option's value into "KEY=VALUE" overrides of the settings table, and
 * holds kShorthands, the table that lookup, translation and the help text all read. Each Translate
 * function parses its value with small helpers (WholeNumber, BoxOf, FormatIndexOf) and appends its
 * overrides only once every check has passed. When a check fails, it returns the text of what the
 * option takes instead, and TranslateShorthand throws that text as an error. ShorthandState is
 * shared by all the shorthands of one line: Quality reads the format the job writes, and Extra
 * counts the extra sizes and numbers them from 1 in the order given.
 */
#include "settings/CommandShorthands.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "settings/JobChoices.h"
#include "settings/JobSettings.h"
#include "util/Errors.h"

namespace {

using Result = std::optional<QString>;

// A whole number from min to max; nothing for anything else (blanks, signs, fractions).
std::optional<int> WholeNumber(const QString& text, int min, int max) {
  // Only 1 to 9 ASCII digits pass, so signs, blanks and fractions are refused and toInt cannot
  // overflow: the largest value, 999999999, fits in an int. Leading zeros pass, so "007" gives 7.
  static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
  if (!digits.match(text).hasMatch()) return std::nullopt;
  const int value = text.toInt();
  if (value < min || value > max) return std::nullopt;
  return value;
}

// FieldKey gives the field's settings key. The overload taking a QString key serves the Extra
// keys, which are built by name rather than by JobField.
QString Assign(JobField field, const QString& value) {
  return FieldKey(field) + QLatin1Char('=') + value;
}
QString Assign(JobField field, int value) { return Assign(field, QString::number(value)); }
QString Assign(const QString& key, int value) {
  return key + QLatin1Char('=') + QString::number(value);
}

// The output formats by the extensions the command line takes.
struct FormatName {
  const char* Name;
  int Index;
};
// Several names map to one format (jpg and jpeg, tif and tiff). FormatNameOf returns the first
// name listed for an index, so it prints jpg and tif.
constexpr FormatName kFormatNames[] = {
    {"jpg", OutputFormat::Jpg},   {"jpeg", OutputFormat::Jpg},  {"png", OutputFormat::Png},
    {"tif", OutputFormat::Tif},   {"tiff", OutputFormat::Tif},  {"gif", OutputFormat::Gif},
    {"bmp", OutputFormat::Bmp},   {"pcx", OutputFormat::Pcx},   {"tga", OutputFormat::Tga},
    {"webp", OutputFormat::WebP}, {"avif", OutputFormat::Avif}, {"jxl", OutputFormat::Jxl}};

std::optional<int> FormatIndexOf(const QString& name) {
  for (const FormatName& f : kFormatNames)
    if (name.compare(QLatin1String(f.Name), Qt::CaseInsensitive) == 0) return f.Index;
  return std::nullopt;
}

// Quality, and the fourth part of --extra, take a 0 to 100 quality only for these four formats.
// The fourth part of --extra takes a 0 to 9 level for PNG instead.
bool HasQuality(int format) {
  return format == OutputFormat::Jpg || format == OutputFormat::WebP ||
         format == OutputFormat::Avif || format == OutputFormat::Jxl;
}

// The watermark places by name, in the order of the "WmPosit" list.
struct PlaceName {
  const char* Name;
  int Index;
};
// WatermarkPlace matches these names trimmed and case-insensitively; "center" and "centre" give
// the same place.
constexpr PlaceName kPlaceNames[] = {{"random", WatermarkPosition::Random},
                                     {"top-left", WatermarkPosition::TopLeft},
                                     {"top", WatermarkPosition::TopCenter},
                                     {"top-right", WatermarkPosition::TopRight},
                                     {"left", WatermarkPosition::MiddleLeft},
                                     {"center", WatermarkPosition::MiddleCenter},
                                     {"centre", WatermarkPosition::MiddleCenter},
                                     {"right", WatermarkPosition::MiddleRight},
                                     {"bottom-left", WatermarkPosition::BottomLeft},
                                     {"bottom", WatermarkPosition::BottomCenter},
                                     {"bottom-right", WatermarkPosition::BottomRight},
                                     {"auto", WatermarkPosition::Automatic},
                                     {"tiled", WatermarkPosition::Tiled}};

// A box "WxH" with an optional ending, each side from 2 to 9999 (the range of "RsWidth").
struct Box {
  int Width = 0;   // 0: not given
  int Height = 0;  // 0: not given
  QChar Ending;    // '!', '^', '#' or nothing
};

// The trimmed text must be digits, an x or X, digits, and at most one ending. Either side may be
// empty, but not both: "640x" gives Width 640 and Height 0, while "x!" is refused. Both sides are
// checked against the RsWidth field's Min and Max.
std::optional<Box> BoxOf(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral("^([0-9]*)[xX]([0-9]*)([!^#]?)$"));
  const QRegularExpressionMatch m = pattern.match(text.trimmed());
  if (!m.hasMatch()) return std::nullopt;
  const FieldInfo& width = FieldOf(JobField::RsWidth);
  Box box;
  for (int side = 1; side <= 2; ++side) {
    const QString digits = m.captured(side);
    if (digits.isEmpty()) continue;
    const std::optional<int> n = WholeNumber(digits, width.Min, width.Max);
    if (!n) return std::nullopt;
    (side == 1 ? box.Width : box.Height) = *n;
  }
  if (box.Width == 0 && box.Height == 0) return std::nullopt;
  // The ending is kept even when only one side is given; Resize refuses that case and Extra needs
  // both sides.
  if (!m.captured(3).isEmpty()) box.Ending = m.captured(3)[0];
  return box;
}

Result Resize(const QString& value, ShorthandState&, QStringList* overrides) {
  const QString takes = QStringLiteral(
      "WxH to fit inside keeping the aspect, WxH! to stretch, WxH^ to fill and crop, WxH# to fit "
      "and pad, Wx or xH for one side; sides from 2 to 9999");
  const std::optional<Box> box = BoxOf(value);
  if (!box) return takes;
  // Both sides with no ending keep the aspect inside the box. "640x" gives WidthKeepAspect, "x480"
  // HeightKeepAspect and "640x480^" FillAndCrop, while a one-sided box with an ending, as "640x!",
  // is refused.
  int type = ResizeType::InsideBoxKeepAspect;
  if (box->Width == 0 || box->Height == 0) {
    if (!box->Ending.isNull()) return takes;
    type = box->Width == 0 ? ResizeType::HeightKeepAspect : ResizeType::WidthKeepAspect;
  } else if (box->Ending == QLatin1Char('!')) {
    type = ResizeType::WidthAndHeight;
  } else if (box->Ending == QLatin1Char('^')) {
    type = ResizeType::FillAndCrop;
  } else if (box->Ending == QLatin1Char('#')) {
    type = ResizeType::FitAndPad;
  }
  *overrides << Assign(JobField::ResizeChecked, 1) << Assign(JobField::RsMode, ResizeMode::Fill)
             << Assign(JobField::RsType, type);
  if (box->Width > 0) *overrides << Assign(JobField::RsWidth, box->Width);
  if (box->Height > 0) *overrides << Assign(JobField::RsHeight, box->Height);
  return std::nullopt;
}

// The filter's name as --filter takes it: the item text without its parenthesised remark.
QString FilterName(const char* item) {
  // Keeps everything before the first '(': "Nearest(recommend)" gives "Nearest", and an item with
  // no '(' stays whole.
  return QString::fromUtf8(item).section(QLatin1Char('('), 0, 0);
}

QStringList FilterNames() {
  QStringList names;
  for (const char* item : FieldOf(JobField::Filter).Items) names << FilterName(item);
  return names;
}

// The value is matched trimmed and case-insensitively, and the override stores the matched name's
// index i in the Filter item list, not the name.
Result Filter(const QString& value, ShorthandState&, QStringList* overrides) {
  const QStringList names = FilterNames();
  for (int i = 0; i < names.size(); ++i) {
    if (value.trimmed().compare(names[i], Qt::CaseInsensitive) != 0) continue;
    *overrides << Assign(JobField::Filter, i);
    return std::nullopt;
  }
  return names.join(QStringLiteral(", ")) + QStringLiteral(", or a folder-scan pattern");
}

Result Format(const QString& value, ShorthandState&, QStringList* overrides) {
  const std::optional<int> format = FormatIndexOf(value.trimmed());
  if (!format) return QStringLiteral("jpg, png, tif, gif, bmp, pcx, tga, webp, avif or jxl");
  *overrides << Assign(JobField::OutputFormat, *format);
  return std::nullopt;
}

// The format's name as --format takes it.
QString FormatNameOf(int format) {
  for (const FormatName& f : kFormatNames)
    if (f.Index == format) return QLatin1String(f.Name);
  return QString::number(format);
}

// The number is checked first, so a bad value is refused even while QualityFormat is still -1.
// With the format known, a format without quality is refused and named by FormatNameOf. Otherwise
// KeepQuality is set to 0 and the format's option field to the nearest item: --quality 85 for webp
// writes item 15.
Result Quality(const QString& value, ShorthandState& state, QStringList* overrides) {
  const std::optional<int> quality = WholeNumber(value.trimmed(), 0, 100);
  if (!quality) return QStringLiteral("a quality from 0 to 100");
  if (state.QualityFormat < 0) return std::nullopt;
  if (!HasQuality(state.QualityFormat))
    return QStringLiteral("the quality of jpg, webp, avif or jxl output; this job writes %1")
        .arg(FormatNameOf(state.QualityFormat));
  *overrides << Assign(JobField::KeepQuality, 0)
             << Assign(FormatOptionField(state.QualityFormat), QualityItem(*quality));
  return std::nullopt;
}

Result PngLevel(const QString& value, ShorthandState&, QStringList* overrides) {
  const std::optional<int> level = WholeNumber(value.trimmed(), 0, 9);
  if (!level) return QStringLiteral("a compression level from 0 to 9");
  *overrides << Assign(JobField::PNGComp, *level);
  return std::nullopt;
}

Result Watermark(const QString& value, ShorthandState&, QStringList* overrides) {
  // A value of blanks only is refused, but the value is written untrimmed, so its own leading and
  // trailing blanks go into WmText.
  if (value.trimmed().isEmpty()) return QStringLiteral("the text to stamp");
  *overrides << Assign(JobField::WatermarkChecked, 1)
             << Assign(JobField::WmType, WatermarkType::Text) << Assign(JobField::WmText, value);
  return std::nullopt;
}

// value as a whole number within field's range, assigned to the field; where it is not, what
// the option takes: takes with the range's ends for %1 and %2.
Result NumberOfField(JobField field, const QString& value, const QString& takes,
                     QStringList* overrides) {
  // The field's own Min and Max both bound the number and fill %1 and %2 of the refusal text.
  const FieldInfo& f = FieldOf(field);
  const std::optional<int> number = WholeNumber(value.trimmed(), f.Min, f.Max);
  if (!number) return takes.arg(f.Min).arg(f.Max);
  *overrides << Assign(field, *number);
  return std::nullopt;
}

Result WatermarkSize(const QString& value, ShorthandState&, QStringList* overrides) {
  return NumberOfField(
      JobField::WmRelSize, value,
      QStringLiteral("a percent of the picture from %1 to %2 (0: the font's own size)"), overrides);
}

Result WatermarkPlace(const QString& value, ShorthandState&, QStringList* overrides) {
  for (const PlaceName& p : kPlaceNames) {
    if (value.trimmed().compare(QLatin1String(p.Name), Qt::CaseInsensitive) != 0) continue;
    *overrides << Assign(JobField::WmPosit, p.Index);
    return std::nullopt;
  }
  return QStringLiteral(
      "top-left, top, top-right, left, center, right, bottom-left, bottom, bottom-right, auto, "
      "tiled or random");
}

Result Logo(const QString& value, ShorthandState&, QStringList* overrides) {
  // A relative FILE is made absolute against the process's current directory and written with
  // native separators. The stored WmImage therefore names the same file wherever the settings are
  // used later.
  if (value.trimmed().isEmpty()) return QStringLiteral("a picture file");
  *overrides << Assign(JobField::WatermarkChecked, 1)
             << Assign(JobField::WmType, WatermarkType::ImageLogo)
             << Assign(JobField::WmImage,
                       QDir::toNativeSeparators(QFileInfo(value).absoluteFilePath()));
  return std::nullopt;
}

Result Rename(const QString& value, ShorthandState&, QStringList* overrides) {
  // As with --watermark, blanks alone are refused, but the untrimmed template is stored.
  if (value.trimmed().isEmpty()) return QStringLiteral("a name template");
  *overrides << Assign(JobField::RenameChecked, 1) << Assign(JobField::RnMask, value);
  return std::nullopt;
}

Result Start(const QString& value, ShorthandState&, QStringList* overrides) {
  return NumberOfField(JobField::StartNo, value, QStringLiteral("a number from %1 to %2"),
                       overrides);
}

Result MaxKb(const QString& value, ShorthandState&, QStringList* overrides) {
  return NumberOfField(JobField::MaxFileKB, value,
                       QStringLiteral("a number of KB from %1 to %2, 0 for no limit"), overrides);
}

Result Strip(const QString& value, ShorthandState&, QStringList* overrides) {
  static const QList<QPair<QString, int>> kChoices = {
      {QStringLiteral("keep"), MetaRemove::KeepAll},
      {QStringLiteral("private"), MetaRemove::RemovePrivate},
      {QStringLiteral("all"), MetaRemove::RemoveAll}};
  // Each choice also writes RemoveExif=0, so "keep" really keeps the metadata.
  for (const auto& [name, choice] : kChoices) {
    if (value.trimmed().compare(name, Qt::CaseInsensitive) != 0) continue;
    // "RemoveExif" on would remove everything whatever "MetaRemove" says.
    *overrides << Assign(JobField::RemoveExif, 0) << Assign(JobField::MetaRemove, choice);
    return std::nullopt;
  }
  return QStringLiteral("private (location and private data), all, or keep");
}

Result Author(const QString& value, ShorthandState&, QStringList* overrides) {
  *overrides << Assign(JobField::MetaAuthor, value);
  return std::nullopt;
}

Result Copyright(const QString& value, ShorthandState&, QStringList* overrides) {
  *overrides << Assign(JobField::MetaCopyright, value);
  return std::nullopt;
}

// The number is translated into a separate list first. A refusal then appends nothing, and
// ChangeDPI=1 is placed before NewDPI.
Result Dpi(const QString& value, ShorthandState&, QStringList* overrides) {
  QStringList dpi;
  const Result refused =
      NumberOfField(JobField::NewDPI, value, QStringLiteral("dots per inch from %1 to %2"), &dpi);
  if (refused) return refused;
  *overrides << Assign(JobField::ChangeDPI, 1) << dpi;
  return std::nullopt;
}

// The key of extra size number's setting named after "Extra<number>".
QString ExtraKey(int number, const char* setting) {
  // ExtraKey(2, "Width") gives "Extra2Width".
  return QStringLiteral("Extra%1%2").arg(number).arg(QLatin1String(setting));
}

Result Extra(const QString& value, ShorthandState& state, QStringList* overrides) {
  const QString takes = QStringLiteral(
      "WxH:FOLDER[:FORMAT[:QUALITY]], WxH ending in ^ to fill and crop or # to fit and pad, "
      "sides from 2 to 9999, a sub-folder of the destination, a format as --format takes it "
      "(jpg when not given) and its quality (0 to 100) or PNG level (0 to 9); four at most");
  const QStringList parts = value.split(QLatin1Char(':'));
  // A value splits on ':' into 2 to 4 parts: WxH, FOLDER, and optionally FORMAT and QUALITY. Once
  // four extras are filled, any further --extra is refused whatever its value.
  if (parts.size() < 2 || parts.size() > 4 || state.ExtrasGiven >= 4) return takes;
  const std::optional<Box> box = BoxOf(parts[0]);
  // An extra size needs both sides and takes no '!' stretch; only '^' and '#' or no ending are
  // allowed.
  if (!box || box->Width == 0 || box->Height == 0 || box->Ending == QLatin1Char('!')) return takes;
  const QString folder = parts[1].trimmed();
  if (folder.isEmpty()) return takes;
  // With only WxH:FOLDER given, the format is jpg.
  const std::optional<int> format =
      parts.size() > 2 ? FormatIndexOf(parts[2].trimmed()) : std::optional<int>(OutputFormat::Jpg);
  if (!format) return takes;
  // Without a fourth part, the option is the format option field's DefaultValue. With one, a
  // quality format turns 0 to 100 into an item and PNG takes a level of 0 to 9. Any other format
  // refuses a fourth part, since given stays empty.
  int option = FieldOf(FormatOptionField(*format)).DefaultValue;
  if (parts.size() > 3) {
    std::optional<int> given;
    if (HasQuality(*format)) {
      given = WholeNumber(parts[3].trimmed(), 0, 100);
      if (given) given = QualityItem(*given);
    } else if (*format == OutputFormat::Png) {
      given = WholeNumber(parts[3].trimmed(), 0, 9);
    }
    if (!given) return takes;
    option = *given;
  }
  // For example, "800x600^:thumbs:webp:85" gives FillAndCrop, WebP and option item 15.
  const int fit = box->Ending == QLatin1Char('^')   ? ExtraFit::FillAndCrop
                  : box->Ending == QLatin1Char('#') ? ExtraFit::FitAndPad
                                                    : ExtraFit::Inside;
  // The count rises only after every check has passed, so a refused --extra takes no number and
  // the accepted ones are numbered 1 to 4 in the order given.
  const int n = ++state.ExtrasGiven;
  *overrides << Assign(ExtraKey(n, "Checked"), 1) << Assign(ExtraKey(n, "Width"), box->Width)
             << Assign(ExtraKey(n, "Height"), box->Height) << Assign(ExtraKey(n, "Fit"), fit)
             << ExtraKey(n, "Folder") + QLatin1Char('=') + folder
             << Assign(ExtraKey(n, "Format"), *format) << Assign(ExtraKey(n, "Option"), option);
  return std::nullopt;
}

// clang-format off
constexpr Shorthand kShorthands[] = {
    {"resize", "WxH",
     "resize: fit inside W x H keeping the aspect; WxH! stretch to it,\n"
     "Wx or xH one side (the other in proportion), WxH^ fill the box and\n"
     "crop, WxH# fit into the box and pad", Resize},
    {"filter", "NAME",
     "the resize filter: None, Triangle, Hermite, Bell, Spline, Lanczos3,\n"
     "Mitchell, Nearest, Linear, FastLinear, Bilinear or Bicubic (a value with\n"
     "a wildcard or a dot is the folder-scan filter)", Filter},
    {"format", "EXT", "the output format: jpg, png, tif, gif, bmp, pcx, tga, webp, avif, jxl",
     Format},
    {"quality", "N",
     "the quality of the format written (JPEG, WebP, AVIF or JPEG XL), 0 to\n"
     "100, to the nearest of 10, 15, ... 100", Quality},
    {"png-level", "N", "the PNG compression level, 0 to 9", PngLevel},
    {"watermark", "TEXT",
     "stamp TEXT as the watermark; macros in single quotes, as in\n"
     "--watermark '© {$EY} Jane Doe'", Watermark},
    {"watermark-size", "PCT", "the watermark's height in percent of the picture's, 0 to 50",
     WatermarkSize},
    {"watermark-place", "NAME",
     "where the watermark goes: top-left, top, top-right, left, center, right,\n"
     "bottom-left, bottom, bottom-right, auto, tiled or random", WatermarkPlace},
    {"logo", "FILE", "stamp the picture FILE as the watermark", Logo},
    {"rename", "TEMPLATE", "name the outputs by TEMPLATE, e.g. --rename 'holiday_####'", Rename},
    {"start", "N", "the first number of the rename template's counter", Start},
    {"strip", "WHAT",
     "metadata removed from the outputs: private (location and private data),\n"
     "all, or keep", Strip},
    {"author", "NAME", "the author stamped into the outputs' metadata", Author},
    {"copyright", "TEXT", "the copyright stamped into the outputs' metadata", Copyright},
    {"dpi", "N", "set the outputs' resolution to N dots per inch", Dpi},
    {"max-kb", "N",
     "keep each main output file under N KB, at the highest quality that\n"
     "fits (0: no limit; MinQuality the lowest quality taken)", MaxKb},
    {"extra", "WxH:FOLDER",
     "an extra size (repeatable, four at most): WxH:FOLDER[:FORMAT[:QUALITY]],\n"
     "fitted inside (WxH^ fill and crop, WxH# fit and pad), into FOLDER below\n"
     "the destination, as FORMAT (jpg by default) with QUALITY (0 to 100, or\n"
     "the PNG level)", Extra},
};
// clang-format on

}  // namespace

// The span views the static table, so it stays valid for the whole run.
std::span<const Shorthand> Shorthands() { return kShorthands; }

// The name must match exactly, case included, and be given without dashes. The pointer returned
// points into the static table.
const Shorthand* FindShorthand(const QString& name) {
  for (const Shorthand& s : kShorthands)
    if (name == QLatin1String(s.Name)) return &s;
  return nullptr;
}

QStringList TranslateShorthand(const Shorthand& shorthand, const QString& value,
                               ShorthandState& state) {
  QStringList overrides;
  // The text a refused value returns is wrapped into the error: --quality abc gives "Bad value for
  // --quality: abc (it takes a quality from 0 to 100)".
  if (const Result takes = shorthand.Translate(value, state, &overrides))
    throw QuillomarError(QStringLiteral("Bad value for --%1: %2 (it takes %3)")
                             .arg(QLatin1String(shorthand.Name), value, *takes));
  return overrides;
}

QString ShorthandsHelp() {
  QString text = QStringLiteral(
      "\nShorthands: each stands for the settings keys it sets (--verbose shows them);\n"
      "of a shorthand and a --set of the same key, the later on the line wins.\n");
  // Heads are padded to 23 characters, so descriptions start in column 24. A head that would leave
  // fewer than two blanks goes on a line of its own: "  --watermark-place NAME" is 24 characters.
  // "  --resize WxH" (14) shares its line with the description.
  constexpr int kDescriptionColumn = 23;
  for (const Shorthand& s : kShorthands) {
    QString head =
        QStringLiteral("  --%1 %2").arg(QLatin1String(s.Name), QLatin1String(s.ValueName));
    const QStringList lines = QString::fromUtf8(s.Help).split(QLatin1Char('\n'));
    if (head.size() + 2 > kDescriptionColumn) {
      text += head + QLatin1Char('\n');
      head.clear();
    }
    // After the first line the head is empty, so each further help line is indented by 23 blanks;
    // leftJustified pads but does not cut a longer head.
    for (const QString& line : lines) {
      text += head.leftJustified(kDescriptionColumn) + line + QLatin1Char('\n');
      head.clear();
    }
  }
  return text;
}

// Names are built from the Filter items as FilterName cuts them, and compared trimmed and
// case-insensitively.
bool IsFilterName(const QString& name) {
  return FilterNames().contains(name.trimmed(), Qt::CaseInsensitive);
}

// (quality - 10) / 5 is rounded by lround and clamped to the item count of JPEGQuality: 83 gives
// 14.6, so item 15, while 87 gives 15.4, also item 15.
int QualityItem(int quality) {
  const int items = static_cast<int>(FieldOf(JobField::JPEGQuality).Items.size());
  return std::clamp(static_cast<int>(std::lround((quality - 10) / 5.0)), 0, items - 1);
}
