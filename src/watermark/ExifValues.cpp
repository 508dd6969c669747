/*
 * Reads the few EXIF values a text watermark can show from a raw EXIF block with libexif, and
 * turns the capture date and camera into the shared macro list. ReadExifValues parses the block
 * once, then looks up each tag through FindEntry and converts it with TextOf or RationalOf.
 * FindEntry falls back from the tag's usual IFD to every IFD. TextOf and RationalOf give an empty
 * or zero value for anything missing or of the wrong form. TakenDateTime and ExifMacrosOf both go
 * through DateTimeParts, so a date counts only when it has the expected digit layout and a nonzero
 * year.
 */
#include "watermark/ExifValues.h"

#include <libexif/exif-data.h>
#include <libexif/exif-utils.h>

#include <QRegularExpression>
#include <cmath>
#include <memory>
#include <optional>

#include "util/TextDecoding.h"
#include "util/uFunction.h"

namespace {

// Owns an ExifData.
struct ExifDataDeleter {
  // exif_data_unref drops the reference that exif_data_new gave, so the unique_ptr frees the
  // parsed data on every return path.
  void operator()(ExifData* data) const { exif_data_unref(data); }
};
using ExifDataPtr = std::unique_ptr<ExifData, ExifDataDeleter>;

// The entry of tag, looked for in its usual IFD first and then in every IFD.
ExifEntry* FindEntry(ExifData* data, ExifIfd usual, ExifTag tag) {
  // A tag stored in an unexpected IFD is still found; the first IFD in index order that holds it
  // wins.
  if (ExifEntry* entry = exif_content_get_entry(data->ifd[usual], tag)) return entry;
  for (int ifd = 0; ifd < EXIF_IFD_COUNT; ++ifd)
    if (ExifEntry* entry = exif_content_get_entry(data->ifd[ifd], tag)) return entry;
  return nullptr;
}

QString TextOf(ExifEntry* entry) {
  if (!entry || !entry->data || entry->size == 0) return {};
  // Only text-like formats are read, so a SHORT or RATIONAL entry under a text tag gives an empty
  // string rather than its raw bytes.
  if (entry->format != EXIF_FORMAT_ASCII && entry->format != EXIF_FORMAT_UNDEFINED &&
      entry->format != EXIF_FORMAT_BYTE)
    return {};
  const auto* bytes = reinterpret_cast<const char*>(entry->data);
  // The scan stops at the first NUL or at the entry's end, whichever comes first, so an
  // unterminated value cannot run past its buffer; "Canon\0\0\0" yields 5 bytes.
  qsizetype length = 0;
  while (length < qsizetype(entry->size) && bytes[length] != '\0') ++length;
  return DecodeTextFile(QByteArray(bytes, length));
}

double RationalOf(ExifData* data, ExifEntry* entry) {
  // Only the first component is read, and an entry shorter than one component's bytes yields 0
  // rather than a read past its data.
  if (!entry || !entry->data || entry->components < 1) return 0;
  const ExifByteOrder order = exif_data_get_byte_order(data);
  const unsigned size = exif_format_get_size(entry->format);
  if (size == 0 || entry->size < size) return 0;
  switch (entry->format) {
    case EXIF_FORMAT_RATIONAL: {
      const ExifRational r = exif_get_rational(entry->data, order);
      // 297/100 gives 2.97; a zero denominator gives 0, as does any format other than the two
      // rationals.
      return r.denominator == 0 ? 0 : double(r.numerator) / double(r.denominator);
    }
    case EXIF_FORMAT_SRATIONAL: {
      const ExifSRational r = exif_get_srational(entry->data, order);
      return r.denominator == 0 ? 0 : double(r.numerator) / double(r.denominator);
    }
    default:
      return 0;
  }
}

}  // namespace

ExifValues ReadExifValues(const QByteArray& exif) {
  ExifValues values;
  if (exif.isEmpty()) return values;
  // libexif reads an APP1 payload, which begins with "Exif\0\0".
  static const QByteArray kPrefix("Exif\0\0", 6);
  // A block without the APP1 header gets it prepended, so both forms load the same way.
  const QByteArray block = exif.startsWith(kPrefix) ? exif : kPrefix + exif;
  ExifDataPtr data(exif_data_new());
  if (!data) return values;
  // Read the tags as stored: libexif's pass that makes a block follow the EXIF standard would
  // invent missing ones (a missing date-time would become the current time).
  exif_data_unset_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  // The load returns nothing to check; a block it cannot read leaves entries absent, which the
  // lookups below turn into empty values.
  exif_data_load_data(data.get(), reinterpret_cast<const unsigned char*>(block.constData()),
                      static_cast<unsigned int>(block.size()));
  values.DateTime = TextOf(FindEntry(data.get(), EXIF_IFD_0, EXIF_TAG_DATE_TIME));
  values.Copyright = TextOf(FindEntry(data.get(), EXIF_IFD_0, EXIF_TAG_COPYRIGHT));
  values.Aperture =
      RationalOf(data.get(), FindEntry(data.get(), EXIF_IFD_EXIF, EXIF_TAG_APERTURE_VALUE));
  values.ShutterSpeed =
      RationalOf(data.get(), FindEntry(data.get(), EXIF_IFD_EXIF, EXIF_TAG_SHUTTER_SPEED_VALUE));
  values.DateTimeOriginal =
      TextOf(FindEntry(data.get(), EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL));
  // trimmed() strips blanks at both ends of the model and lens texts, not only trailing ones.
  values.Model = TextOf(FindEntry(data.get(), EXIF_IFD_0, EXIF_TAG_MODEL)).trimmed();
  values.LensModel = TextOf(FindEntry(data.get(), EXIF_IFD_EXIF, EXIF_TAG_LENS_MODEL)).trimmed();
  return values;
}

namespace {

// The parts of "YYYY:MM:DD HH:MM:SS" (also with "-" between the date's parts, as some software
// writes it); nothing for anything else.
std::optional<QStringList> DateTimeParts(const QString& text) {
  // The pattern is static so that it compiles once; it is anchored only at the start, so text
  // after the seconds is ignored.
  static const QRegularExpression form(
      QStringLiteral("^(\\d{4})[:-](\\d{2})[:-](\\d{2})[ T](\\d{2}):(\\d{2}):(\\d{2})"));
  const QRegularExpressionMatch m = form.match(text.trimmed());
  // A year of "0000" is treated as no date; an all-blank date fails the digit match and is also no
  // date.
  if (!m.hasMatch() || m.captured(1) == QStringLiteral("0000")) return std::nullopt;
  QStringList parts;
  for (int i = 1; i <= 6; ++i) parts << m.captured(i);
  return parts;
}

}  // namespace

QString TakenDateTime(const ExifValues& values) {
  // DateTimeOriginal is tried before DateTime, and the first that parses is rebuilt with colons,
  // so "2008-04-20T19:12:06" becomes "2008:04:20 19:12:06".
  for (const QString& candidate : {values.DateTimeOriginal, values.DateTime})
    if (const std::optional<QStringList> parts = DateTimeParts(candidate))
      return QStringLiteral("%1:%2:%3 %4:%5:%6")
          .arg(parts->at(0), parts->at(1), parts->at(2), parts->at(3), parts->at(4), parts->at(5));
  return {};
}

QStringList ExifMacroNames() {
  return {QStringLiteral("{$TAKEN}"),  QStringLiteral("{$YEAR}"),   QStringLiteral("{$MONTH}"),
          QStringLiteral("{$DAY}"),    QStringLiteral("{$HOUR}"),   QStringLiteral("{$MINUTE}"),
          QStringLiteral("{$SECOND}"), QStringLiteral("{$CAMERA}"), QStringLiteral("{$LENS}")};
}

QList<ExifMacro> ExifMacrosOf(const ExifValues& values) {
  const QStringList names = ExifMacroNames();
  // TakenDateTime's output always parses again, so parts is set exactly when either stored date
  // was valid.
  const std::optional<QStringList> parts = DateTimeParts(TakenDateTime(values));
  QStringList texts;
  // texts must line up with ExifMacroNames: index 0 is {$TAKEN} with dashes, 1 to 6 are the six
  // parts, then model and lens. Without a date, seven empty strings keep that alignment at nine
  // entries.
  if (parts)
    texts << QStringLiteral("%1-%2-%3 %4:%5:%6")
                 .arg(parts->at(0), parts->at(1), parts->at(2), parts->at(3), parts->at(4),
                      parts->at(5))
          << *parts;
  else
    texts = QStringList(7, QString());
  texts << values.Model << values.LensModel;
  QList<ExifMacro> macros;
  for (int i = 0; i < names.size(); ++i) macros.append({names[i], texts[i]});
  return macros;
}

QString FormatExifNumber(double value, const QLocale& locale) {
  // NaN, infinities and both zeros print as "0"; 'g' with 15 digits drops trailing zeros, so 2.0
  // prints as "2".
  if (!std::isfinite(value) || value == 0) return QStringLiteral("0");
  QLocale plain = locale;
  plain.setNumberOptions(QLocale::OmitGroupSeparator);
  return plain.toString(value, 'g', 15);
}
