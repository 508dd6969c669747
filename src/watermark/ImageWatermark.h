#pragma once

#include <QImage>
#include <QList>
#include <QPoint>
#include <QString>

#include "imaging/Picture.h"
#include "imaging/PictureError.h"
#include "settings/JobChoices.h"
#include "watermark/WatermarkFit.h"

// The image logo: a picture file laid over the working picture with its own transparency, an
// optional keyed-out background colour and a master opacity.

// The logo options of a job.
struct ImageLogoOptions {
  int Transparence = 60;  // opacity in percent, 0 (invisible) .. 100 (opaque)
  int Position = WatermarkPosition::BottomRight;  // see GetWatermarkPos
  bool RemoveBackground = false;                  // key out BackgroundColor
  int BackgroundColor = 16777215;  // colour value (red + 256 x green + 65536 x blue; negative:
                                   // a system colour); white
  // Percent (1..50) of the picture's width that the logo's width becomes, the height in
  // proportion; 0 keeps the logo's own size. Clamped to 0..50.
  int RelativeSize = 0;
};

// A logo file that exists but cannot be read as a picture. The text names the file and the
// reader's reason.
class LogoError : public PictureError {
 public:
  using PictureError::PictureError;
};

// Makes every pixel of logo whose red, green and blue equal color exactly (no tolerance)
// transparent (alpha 0), leaving its colour bytes; nothing else changes. logo must be
// QImage::Format_ARGB32 (other forms are left alone). color is a colour value; a system colour
// is resolved first.
void RemoveBackgroundColor(QImage& logo, int color);

// Reads a logo file (any format the picture library reads) into a QImage::Format_ARGB32 raster
// of the file's size, keeping the file's own transparency; pixels of a file without
// transparency are opaque. Throws PictureError when the file cannot be read.
QImage ReadLogo(const QString& path);

// Lays logo (Format_ARGB32) onto picture with its top-left corner at (x, y), pixels of the
// picture; logo pixels outside the picture are dropped. With m = trunc(transparence x 2.55)
// (transparence clamped to 0..100) each covered pixel gets the weight a = logo alpha x m / 255
// and each colour channel becomes picture + (logo - picture) x a / 255 (integer arithmetic,
// truncating toward zero). The result is 24-bit (Format_BGR888); picture.Alpha is not touched.
void BlendLogo(Picture& picture, const QImage& logo, int x, int y, int transparence);

// The same at every corner of corners (a tiled logo), in one copy of the picture.
void BlendLogo(Picture& picture, const QImage& logo, const QList<QPoint>& corners,
               int transparence);

// A copy of logo (Format_ARGB32) resampled to size with Lanczos3, the colours weighted by their
// alpha so that transparent pixels do not bleed into the edges. Throws PictureError for a size
// that is not positive or beyond the picture limits.
QImage ResampleLogo(const QImage& logo, QSize size);

// Stamps the logo file at imagePath on the picture as AddImageWatermark does, with the logo
// resized by options.RelativeSize (RelativeLogoSize in WatermarkFit.h) after its background
// colour is keyed out and then kept MarkMargin(its smaller side) in from the edges it is placed
// against, and the position also Automatic (the calmest of the nine places) or Tiled
// (the logo on the unturned grid of TileCorners). Returns Stamped; Nothing when no file exists
// at imagePath (or it is empty) or the picture is empty; TooSmall when the relative size makes
// the logo less than kMinLogoHeight pixels high (nothing drawn). Throws LogoError when the file
// exists but cannot be read, and PictureError when memory runs short; the picture is then
// unchanged.
StampOutcome StampImageWatermark(Picture& picture, const QString& imagePath,
                                 const ImageLogoOptions& options);

// What is wrong with path as the logo file, in a sentence for the page beside its field: no file
// there (the pictures get no logo), a folder, or a file whose header no reader takes (a run
// would then fail every picture). Empty when a picture can be read from it (only its header is
// read, so this is quick) and for an empty path. Never throws.
QString LogoProblem(const QString& path);

// Whether a run could stamp the logo at path, as far as LogoProblem can tell: there is no logo
// (an empty path or no file, so nothing is stamped) or its header can be read.
bool LogoUsable(const QString& path);

// Stamps the logo file at imagePath on the picture (the working picture, after resizing) at
// the options' position, size and opacity, after keying out the background colour when asked.
// Returns true when the logo was stamped; false when no file exists at imagePath, when the
// file cannot be read or stamping fails, or when the relative size leaves too small a logo; the
// picture is then unchanged. Never throws.
bool AddImageWatermark(Picture& picture, const QString& imagePath, const ImageLogoOptions& options);
