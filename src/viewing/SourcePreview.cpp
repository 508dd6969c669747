#include "viewing/SourcePreview.h"

#include "imaging/PictureIO.h"
#include "util/uFunction.h"
#include "viewing/PictureInfo.h"

namespace {

// A view needs no more pixels than a screen shows: both sides at least twice 1600 x 1200 are
// decoded reduced by 1/2, 1/4 or 1/8.
ReadOptions SourceReadOptions(const HeaderFacts& facts) {
  ReadOptions options;
  while (options.ScaleDenominator < 8 && facts.Width / (options.ScaleDenominator * 2) >= 1600 &&
         facts.Height / (options.ScaleDenominator * 2) >= 1200)
    options.ScaleDenominator *= 2;
  return options;
}

}  // namespace

SourcePreview ReadSourcePreview(const QString& path) {
  SourcePreview preview;
  preview.Shown = ReadPicture(path, SourceReadOptions);
  const PictureParams& params = preview.Shown.Params;
  const int w = params.Width > 0 ? params.Width : preview.Shown.Width();
  const int h = params.Height > 0 ? params.Height : preview.Shown.Height();
  preview.InfoLine = PictureInfoLine(params, w, h, FileSizeOf(path));
  return preview;
}
