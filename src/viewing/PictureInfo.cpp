/*
 * Builds the lines shown under a preview: a decoded picture's description, the line for an
 * unreadable file, and the reason a file cannot be read before trying.
 */
#include "viewing/PictureInfo.h"

#include <QFileInfo>

#include "imaging/PictureIO.h"
#include "util/PathText.h"
#include "util/uFunction.h"

QString PictureInfoLine(const PictureParams& params, int width, int height, qint64 fileSize) {
  return QStringLiteral("Dimensions(px): %1 x %2; Type: %3; Color: %4; File size: %5; DPI: %6")
      .arg(width)
      .arg(height)
      .arg(FileTypeName(params.FileType),
           ColorCountText(params.BitsPerSample * params.SamplesPerPixel), FileSizeText(fileSize))
      .arg(params.DpiX);
}

QString UnreadableInfoLine(const QString& path, const QString& reason) {
  // simplified() turns line breaks and runs of whitespace into single blanks; a reason that is
  // empty after that becomes "not a picture".
  const QString why = reason.simplified();
  return QStringLiteral("%1 cannot be read: %2")
      .arg(FileNameOf(path), why.isEmpty() ? QStringLiteral("not a picture") : why);
}

QString MissingSourceReason(const QString& path) {
  if (!QFileInfo(path).isFile()) return QStringLiteral("the file is not there");
  if (!CanReadExtension(path)) return QStringLiteral("no reader for files of this type");
  return {};
}
