/*
 * Averages each factor x factor block into one pixel, one band of output rows at a time. Each band
 * sums its source rows into one accumulator per output column and channel, then divides each sum
 * by the number of pixels in its block, rounding to nearest.
 */
#include "imaging/BoxReduce.h"

#include <vector>

QImage ReduceByBoxes(const QImage& image, int factor) {
  const bool bgr = image.format() == QImage::Format_BGR888;
  if (factor < 2 || image.isNull() || (!bgr && image.format() != QImage::Format_Grayscale8))
    return image;
  const int channels = bgr ? 3 : 1;
  const int width = (image.width() + factor - 1) / factor;
  const int height = (image.height() + factor - 1) / factor;
  QImage reduced(width, height, image.format());
  if (reduced.isNull()) return reduced;
  reduced.setDotsPerMeterX(image.dotsPerMeterX());
  reduced.setDotsPerMeterY(image.dotsPerMeterY());
  std::vector<quint32> sums(static_cast<std::size_t>(width) * channels);
  for (int by = 0; by < height; ++by) {
    std::fill(sums.begin(), sums.end(), 0u);
    const int top = by * factor;
    // The last band holds fewer rows when the height is not a multiple of factor.
    const int rows = std::min(factor, image.height() - top);
    for (int y = top; y < top + rows; ++y) {
      const uchar* line = image.constScanLine(y);
      for (int x = 0; x < image.width(); ++x)
        for (int c = 0; c < channels; ++c)
          sums[static_cast<std::size_t>(x / factor) * channels + c] += line[x * channels + c];
    }
    uchar* out = reduced.scanLine(by);
    for (int bx = 0; bx < width; ++bx) {
      // Edge blocks count only the pixels they hold: width 10 and factor 4 give three columns, the
      // last one 2 pixels wide. Adding count / 2 before dividing rounds to nearest.
      const quint32 count = quint32(rows) * quint32(std::min(factor, image.width() - bx * factor));
      for (int c = 0; c < channels; ++c)
        out[bx * channels + c] =
            uchar((sums[static_cast<std::size_t>(bx) * channels + c] + count / 2) / count);
    }
  }
  return reduced;
}
