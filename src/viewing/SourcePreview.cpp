#include "viewing/SourcePreview.h"

#include "imaging/PictureIO.h"
#include "imaging/ScreenRead.h"
#include "util/uFunction.h"
#include "viewing/PictureInfo.h"

SourcePreview ReadSourcePreview(const QString& path) {
  SourcePreview preview;
  preview.Shown = ReadPicture(path, ScreenReadOptions);
  const PictureParams& params = preview.Shown.Params;
  const int w = params.Width > 0 ? params.Width : preview.Shown.Width();
  const int h = params.Height > 0 ? params.Height : preview.Shown.Height();
  preview.InfoLine = PictureInfoLine(params, w, h, FileSizeOf(path));
  return preview;
}
