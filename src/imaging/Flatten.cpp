/*
 * Puts a picture with an alpha plane onto a solid colour. The colour plane is converted to
 * Format_BGR888 and the alpha plane to 8-bit grey. Each pixel below full opacity is blended in
 * place with the background. Then the alpha plane is dropped and the params' sample count is
 * reduced to match.
 */
#include "imaging/Flatten.h"

#include <cstdint>

#include "imaging/PictureError.h"

namespace {

// Divides by 255 with rounding: sample 200, alpha 128 and background 0 give (25600 + 0 + 127) /
// 255 = 100.
std::uint8_t Over(int sample, int alpha, int background) {
  return static_cast<std::uint8_t>((sample * alpha + background * (255 - alpha) + 127) / 255);
}

}  // namespace

void FlattenOnto(Picture& picture, QRgb background) {
  if (!picture.HasAlpha() || picture.Alpha.size() != picture.Image.size()) return;
  QImage image = picture.Image.format() == QImage::Format_BGR888
                     ? picture.Image
                     : picture.Image.convertToFormat(QImage::Format_BGR888);
  const QImage alpha = picture.Alpha.format() == QImage::Format_Grayscale8
                           ? picture.Alpha
                           : picture.Alpha.convertToFormat(QImage::Format_Grayscale8);
  // Checked before anything is written back, so a failure leaves the picture as it was.
  if (image.isNull() || alpha.isNull())
    throw PictureError(QStringLiteral("Out of memory while filling in the transparent areas."));
  // Blue, green, red: the byte order of Format_BGR888.
  const int back[3] = {qBlue(background), qGreen(background), qRed(background)};
  for (int y = 0; y < image.height(); ++y) {
    std::uint8_t* row = image.scanLine(y);
    // scanLine on an image that still shares its data with picture.Image makes its own copy, and
    // that copy can fail for lack of memory.
    if (!row)
      throw PictureError(QStringLiteral("Out of memory while filling in the transparent areas."));
    const uchar* a = alpha.constScanLine(y);
    for (int x = 0; x < image.width(); ++x) {
      const int opacity = a[x];
      if (opacity == 255) continue;
      std::uint8_t* p = row + 3 * x;
      for (int c = 0; c < 3; ++c) p[c] = Over(p[c], opacity, back[c]);
    }
  }
  picture.Image = std::move(image);
  picture.Alpha = QImage();
  PictureParams& params = picture.Params;
  const bool greyBackground =
      qRed(background) == qGreen(background) && qGreen(background) == qBlue(background);
  // A grey background keeps a grey-with-alpha picture grey. A coloured background puts colour into
  // it, so it needs three samples.
  if (params.SamplesPerPixel == 4)
    params.SamplesPerPixel = 3;
  else if (params.SamplesPerPixel == 2)
    params.SamplesPerPixel = greyBackground ? 1 : 3;
}
