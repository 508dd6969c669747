/*
 * Reads a picture for the source view while holding a memory share, then fills in its stored
 * dimensions and its description line.
 */
#include "viewing/SourcePreview.h"

#include "imaging/PictureIO.h"
#include "imaging/ScreenRead.h"
#include "util/MemoryGate.h"
#include "util/uFunction.h"
#include "viewing/PictureInfo.h"

SourcePreview ReadSourcePreview(const QString& path) {
  SourcePreview preview;
  {
    // The read, and a whole decode's reduction to the copy where the reader cannot reduce.
    const qint64 read = ReadMemoryEstimate(path, ScreenReadOptions);
    // An estimate of 4000 asks for a share of 5000; the share lives only to the closing brace, so
    // it covers the read alone.
    const MemoryGate::Share share(WindowMemory(), read + read / 4);
    preview.Shown = ReadForScreen(path);
  }
  const PictureParams& params = preview.Shown.Params;
  // The parameters carry the dimensions stored in the file, which for a reduced copy are larger
  // than Shown; only when they give none does the decoded image's size stand in.
  const int w = params.Width > 0 ? params.Width : preview.Shown.Width();
  const int h = params.Height > 0 ? params.Height : preview.Shown.Height();
  preview.WholeSize = QSize(w, h);
  preview.InfoLine = PictureInfoLine(params, w, h, FileSizeOf(path));
  return preview;
}
