/*
 * Builds one tab-separated text row for a picture file from the facts read from its header, with
 * the file's size on disk added.
 */
#include "app/BatchInfo.h"

#include "imaging/PictureIO.h"
#include "util/uFunction.h"

QString PictureInfoLine(const QString& path, bool* readable) {
  const HeaderFacts facts = ReadHeaderFacts(path);
  // A file whose type comes back as Unknown counts as unreadable.
  if (readable) *readable = facts.FileType != PictureFileType::Unknown;
  const QString description =
      facts.FormatDescription.isEmpty() ? FileTypeName(facts.FileType) : facts.FormatDescription;
  // The colour count is given bits per pixel: 8 bits per sample times 3 samples passes 24.
  return QStringList{path,
                     description,
                     QStringLiteral("%1 x %2").arg(facts.Width).arg(facts.Height),
                     ColorCountText(facts.BitsPerSample * facts.SamplesPerPixel),
                     FileSizeText(FileSizeOf(path)),
                     QString::number(facts.DpiX)}
      .join(QLatin1Char('\t'));
}
