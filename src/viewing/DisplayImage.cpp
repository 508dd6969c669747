#include "viewing/DisplayImage.h"

QImage DisplayImage(const Picture& picture) {
  if (picture.IsNull()) return {};
  if (!picture.HasAlpha() || picture.Alpha.size() != picture.Image.size())
    return picture.Image.convertToFormat(QImage::Format_RGB32);
  QImage shown = picture.Image.convertToFormat(QImage::Format_ARGB32);
  shown.setAlphaChannel(picture.Alpha);
  return shown.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}
