/*
 * Chooses a whole reduction factor whose result still covers the picture fitted into the screen
 * view. ReadForScreen hands that factor to the reader as a scale denominator, then reduces
 * whatever size remains by block means.
 */
#include "imaging/ScreenRead.h"

#include <algorithm>

#include "imaging/BoxReduce.h"
#include "imaging/PictureError.h"
#include "imaging/PictureIO.h"

int ScreenReduction(int width, int height) {
  if (width <= 0 || height <= 0) return 1;
  // The picture fitted into the view, never enlarged.
  const double fit =
      std::min({1.0, double(kScreenView.width()) / width, double(kScreenView.height()) / height});
  const int fitWidth = std::max(1, int(width * fit));
  const int fitHeight = std::max(1, int(height * fit));
  // For 8000 x 6000, fit is 0.2, the fitted size 1600 x 1200, and k = min(5, 5) = 5. The loop
  // below lowers k while a side divided with rounding up would fall under the fitted one.
  int k = std::max(1, std::min(width / fitWidth, height / fitHeight));
  while (k > 1 && ((width + k - 1) / k < fitWidth || (height + k - 1) / k < fitHeight)) --k;
  return k;
}

ReadOptions ScreenReadOptions(const HeaderFacts& facts) {
  ReadOptions options;
  options.ScaleDenominator = ScreenReduction(facts.Width, facts.Height);
  return options;
}

void ReduceForScreen(Picture& picture) {
  if (picture.IsNull()) return;
  const int k = ScreenReduction(picture.Width(), picture.Height());
  if (k < 2) return;
  QImage source = picture.Image;
  if (source.format() != QImage::Format_BGR888 && source.format() != QImage::Format_Grayscale8)
    source = source.convertToFormat(QImage::Format_BGR888);
  QImage image = ReduceByBoxes(source, k);
  QImage alpha = picture.HasAlpha() ? ReduceByBoxes(picture.Alpha, k) : QImage();
  // A null result from either reduction counts as lack of memory, and the picture keeps its old
  // planes.
  if (image.isNull() || (picture.HasAlpha() && alpha.isNull()))
    throw PictureError(QStringLiteral("Not enough memory to show the picture."));
  picture.Image = std::move(image);
  picture.Alpha = std::move(alpha);
}

Picture ReadForScreen(const QString& path) {
  Picture picture = ReadPicture(path, ScreenReadOptions);
  ReduceForScreen(picture);
  return picture;
}
