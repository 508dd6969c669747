#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <functional>
#include <vector>

#include "imaging/Picture.h"

// Keeping an output file under a size ("MaxFileKB", "ExtraNMaxKB"): the picture is encoded at
// the job's own quality first; a file over the limit is encoded again at the highest quality at
// or above the lowest allowed ("MinQuality") that fits, and when even that is too large, at that
// quality made smaller in steps of at most a tenth of a side, never below 16 pixels a side. A
// format without a quality (PNG, TIFF, GIF, BMP, PCX, TGA, and WebP or JPEG XL when lossless)
// gets its strongest lossless compression first (PNG level 9), then the smaller steps. Every
// encoding is kept in memory; only the one chosen is written.
//
// The search predicts, then refines: the file's size falls about exponentially along a
// quality axis of the format (for JPEG, the scaling of its quantisation tables) and about in
// proportion to the pixels, so each next guess is taken from the sizes seen so far (one guess
// from the format's usual slope before there are two). It ends when the quality found fits
// and the next whole quality above it is known not to fit, or the next larger step of the size
// does not fit, so that nothing is given up for nothing: three to six encodes for a JPEG
// photograph searched from quality 100, and never more than about twenty.

// What the limit did to one output.
struct SizeLimitOutcome {
  qint64 LimitBytes = 0;  // the limit (0: none)
  bool Searched = false;  // the file at the job's own settings was over the limit
  bool Fits = true;       // the file written is within the limit
  int JobQuality = 0;     // the quality the job asked for (0: the format has none)
  int Quality = 0;        // the quality of the file written (0: the format has none)
  QSize From;             // the picture's size before the limit
  QSize To;               // the size written (From when not made smaller)
  qint64 Bytes = 0;       // the size of the file written
  int Encodes = 0;        // encodes made, the first at the job's own settings included
  // Why the quality could not be lowered (a lossless option), or empty.
  QString Remark;

  bool Scaled() const { return To != From; }
  bool QualityLowered() const { return Quality != JobQuality; }
  // In a few words, for a details line and the preview's caption: "quality 62, 148 KB",
  // "quality 40 and 1200 × 800 (from 1600 × 1067), 149 KB"; empty when nothing was searched.
  QString Words() const;
  // Why an output that does not fit failed: "cannot be made smaller than 200 KB: 231 KB at
  // quality 40 and 16 × 16" (without the quality for a format that has none).
  QString FailureText() const;
};

// The quality of a picture's encoder options for a file type code: JPEG, lossy WebP, AVIF and
// lossy JPEG XL on their 1-100 scales; 0 for a format or an option without a quality.
int EncoderQuality(const PictureParams& params, int fileType);
// Sets that quality (nothing for a format without one).
void SetEncoderQuality(PictureParams& params, int fileType, int quality);

// The sizes the picture is made smaller to, in order: step k keeps 0.9^k of each side (rounded),
// the last brings the shorter side to 16 pixels. Step 0 is the picture's own size, the only one
// for a picture whose shorter side is 16 pixels or less.
std::vector<QSize> SizeLimitSteps(QSize from);

// The size limit in bytes of "KB" kilobytes of 1024 bytes (0: none).
qint64 SizeLimitBytes(int kb);

// The bytes of picture as encode makes them, within limitBytes where it can: see above.
// picture is the working picture with its output options applied (quality, colour depth) for
// fileType, the format encode writes. reapply applies the output options again to a copy made
// smaller from beforeOptions (the picture as it was before them: the colour reduction is done
// again on the smaller picture); filter is the resampling filter (ResampleFilter). When even
// the smallest step does not fit, the smallest file is returned and the outcome says it does
// not fit. With no limit (0) the picture is simply encoded. picture is set to the picture whose
// bytes are returned (with the quality and size chosen). Throws what encode, reapply and the
// resampler throw.
QByteArray EncodeWithinLimit(Picture& picture, const Picture& beforeOptions, int fileType,
                             qint64 limitBytes, int minQuality, int filter,
                             const std::function<void(Picture&)>& reapply,
                             const std::function<QByteArray(const Picture&)>& encode,
                             SizeLimitOutcome* outcome);
