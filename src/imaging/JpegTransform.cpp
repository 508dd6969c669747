#include "imaging/JpegTransform.h"

#include <turbojpeg.h>

#include <algorithm>

#include "imaging/PictureLimits.h"

namespace {

// The transform that makes a picture of the orientation upright (TurboJPEG's rotations are
// clockwise).
int TransformOf(int orientation) {
  switch (orientation) {
    case 2:
      return TJXOP_HFLIP;
    case 3:
      return TJXOP_ROT180;
    case 4:
      return TJXOP_VFLIP;
    case 5:
      return TJXOP_TRANSPOSE;
    case 6:
      return TJXOP_ROT90;
    case 7:
      return TJXOP_TRANSVERSE;
    case 8:
      return TJXOP_ROT270;
    default:
      return TJXOP_NONE;
  }
}

struct Handle {
  tjhandle H = tjInitTransform();
  ~Handle() {
    if (H) tjDestroy(H);
  }
};

struct Output {
  unsigned char* Data = nullptr;
  ~Output() {
    if (Data) tjFree(Data);
  }
};

}  // namespace

bool TurnsPerfectly(const JpegLayout& layout, int orientation) {
  // An MCU is 8 pixels for a picture of one component, else 8 times the largest sampling factor.
  int mcuWidth = 8, mcuHeight = 8;
  if (layout.Components.size() > 1) {
    for (const JpegComponentInfo& c : layout.Components) {
      mcuWidth = std::max(mcuWidth, 8 * c.H);
      mcuHeight = std::max(mcuHeight, 8 * c.V);
    }
  }
  const bool wholeAcross = layout.Width % mcuWidth == 0;
  const bool wholeDown = layout.Height % mcuHeight == 0;
  switch (TransformOf(orientation)) {
    case TJXOP_HFLIP:
    case TJXOP_ROT270:
      return wholeAcross;
    case TJXOP_VFLIP:
    case TJXOP_ROT90:
      return wholeDown;
    case TJXOP_ROT180:
    case TJXOP_TRANSVERSE:
      return wholeAcross && wholeDown;
    default:
      return true;
  }
}

TurnResult TurnJpegUpright(ByteView jpeg, const JpegLayout& layout, int orientation) {
  TurnResult result;
  if (!TurnsPerfectly(layout, orientation)) {
    result.Outcome = TurnOutcome::NotWholeBlocks;
    return result;
  }
  if (static_cast<long long>(layout.Width) * layout.Height > kMaxPicturePixels) {
    result.Why = QStringLiteral("the picture is too large");
    return result;
  }
  Handle handle;
  if (!handle.H) {
    result.Why = QString::fromLocal8Bit(tjGetErrorStr2(nullptr));
    return result;
  }
  tjtransform transform{};
  transform.op = TransformOf(orientation);
  // The library's copy of the metadata is not wanted: the caller writes the metadata anew.
  transform.options = TJXOPT_PERFECT | TJXOPT_COPYNONE;
  if (layout.Progressive) transform.options |= TJXOPT_PROGRESSIVE;
  Output output;
  unsigned long size = 0;
  // A warning means damaged data: such a file is decoded and re-encoded instead, which says
  // what it lost. The scans are limited as the decoding reader limits them.
  const int flags = TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS;
  if (tjTransform(handle.H, jpeg.data(), static_cast<unsigned long>(jpeg.size()), 1, &output.Data,
                  &size, &transform, flags) != 0) {
    result.Why = QString::fromLocal8Bit(tjGetErrorStr2(handle.H));
    return result;
  }
  result.Jpeg = QByteArray(reinterpret_cast<const char*>(output.Data), qsizetype(size));
  result.Outcome = TurnOutcome::Turned;
  return result;
}
