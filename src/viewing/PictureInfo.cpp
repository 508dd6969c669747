#include "viewing/PictureInfo.h"

#include "util/uFunction.h"

QString PictureInfoLine(const PictureParams& params, int width, int height, qint64 fileSize) {
  return QStringLiteral("Dimensions(px): %1 x %2; Type: %3; Color: %4; File size: %5; DPI: %6")
      .arg(width)
      .arg(height)
      .arg(FileTypeName(params.FileType),
           ColorCountText(params.BitsPerSample * params.SamplesPerPixel), FileSizeText(fileSize))
      .arg(params.DpiX);
}
