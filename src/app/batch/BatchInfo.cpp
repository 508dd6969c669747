/*
 * Builds two tab-separated text outputs: one row of a picture's header facts, and a line for each
 * job settings field giving its key, the values it takes and its default. PictureInfoLine reads
 * the header once and derives every column from it, except the file size. SettingsKeysText walks
 * JobFields in order and relies on ValuesOf for the middle column.
 */
#include "app/batch/BatchInfo.h"

#include <climits>

#include "imaging/PictureIO.h"
#include "settings/JobSettings.h"
#include "util/uFunction.h"

QString PictureInfoLine(const QString& path, bool* readable) {
  const HeaderFacts facts = ReadHeaderFacts(path);
  // A file counts as unreadable only when the header reader reports an Unknown type.
  if (readable) *readable = facts.FileType != PictureFileType::Unknown;
  const QString description =
      facts.FormatDescription.isEmpty() ? FileTypeName(facts.FileType) : facts.FormatDescription;
  return QStringList{path,
                     description,
                     QStringLiteral("%1 x %2").arg(facts.Width).arg(facts.Height),
                     ColorCountText(facts.BitsPerSample * facts.SamplesPerPixel),
                     FileSizeText(FileSizeOf(path)),
                     QString::number(facts.DpiX)}
      .join(QLatin1Char('\t'));
}

namespace {

// What a settings file may hold for the field, as --keys shows it.
QString ValuesOf(const FieldInfo& f) {
  switch (f.Kind) {
    case FieldKind::Switch:
      return QStringLiteral("0 | 1");
    case FieldKind::Choice: {
      QStringList items;
      // Each item is shown after its index, e.g. items A and B give "0 A | 1 B".
      for (int i = 0; i < int(f.Items.size()); ++i)
        items << QStringLiteral("%1 %2").arg(i).arg(QString::fromUtf8(f.Items[i]));
      return items.join(QStringLiteral(" | "));
    }
    case FieldKind::Number:
    case FieldKind::FontNumber:
      // A Min of INT_MIN marks an unbounded number, so no range is printed.
      if (f.Min == INT_MIN) return QStringLiteral("whole number");
      return QStringLiteral("%1..%2").arg(f.Min).arg(f.Max);
    case FieldKind::Colour:
      return QStringLiteral("colour: red + 256 x green + 65536 x blue");
    case FieldKind::FontName:
      return QStringLiteral("font family");
    case FieldKind::Text:
      break;
  }
  // Text fields reach this line through the switch's break.
  return QStringLiteral("text");
}

}  // namespace

QString SettingsKeysText() {
  QString text;
  for (const FieldInfo& f : JobFields()) {
    QString defaultValue;
    if (f.IsTextual())
      defaultValue = f.DefaultText ? QString::fromUtf8(f.DefaultText) : QString();
    else
      defaultValue = QString::number(f.DefaultValue);
    text +=
        QStringList{QString::fromLatin1(f.Key), ValuesOf(f), defaultValue}.join(QLatin1Char('\t')) +
        QLatin1Char('\n');
  }
  return text;
}
