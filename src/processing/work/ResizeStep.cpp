/*
 * Carries out the resize step of a picture's work and predicts its output size without pixels.
 * ResizeWorkingPicture runs the steps in a fixed order: the border trim first, then either Cut or
 * the box resize picked by "RsType", then the unsharp mask measured against the picture's stored
 * size. Each step records what it did in a ResizeOutcome, which DetailsLines and Words turn into
 * text. PredictedOutputSize makes the same choices from header facts alone.
 */
#include "processing/work/ResizeStep.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "imaging/BorderTrim.h"
#include "imaging/PictureError.h"
#include "imaging/ResampleKernels.h"
#include "imaging/Sharpen.h"
#include "settings/JobChoices.h"
#include "transforms/BoxGeometry.h"
#include "transforms/BoxResize.h"
#include "transforms/ResizeGeometry.h"
#include "util/ColorValue.h"

namespace {

// Below this many picture pixels per output pixel nothing counts as reduced.
constexpr double kReduced = 1.0 + 1e-9;

QString SizeText(QSize size) {
  return QStringLiteral("%1 x %2").arg(size.width()).arg(size.height());
}

// The more reduced axis's picture pixels per output pixel from whole (the picture's size as
// stored) to the output's size.
double ReductionOf(QSize whole, QSize output) {
  // An empty size gives 1, which Sharpen treats as no reduction, so nothing is sharpened.
  if (whole.isEmpty() || output.isEmpty()) return 1;
  // For example, 4000 x 3000 brought to 1000 x 600 gives 4 and 5, so the result is 5.
  return std::max(double(whole.width()) / output.width(), double(whole.height()) / output.height());
}

// The trim of "TrimBorders"; the focal point follows the part kept.
void TrimBorders(Picture& picture, int tolerance, std::optional<QPointF>* focal,
                 ResizeOutcome* outcome) {
  const QRect kept = UniformBorderTrim(picture.Image, picture.Alpha, tolerance);
  // When the whole picture or nothing would be kept, the picture is left as it is and TrimmedFrom
  // stays invalid, so no trim is reported.
  if (kept == picture.Image.rect() || kept.isEmpty()) return;
  QImage image = picture.Image.copy(kept);
  QImage alpha = picture.HasAlpha() ? picture.Alpha.copy(kept) : QImage();
  // Both copies are made before the picture changes, so a failed copy leaves it whole;
  // ResizeWorkingPicture catches the bad_alloc.
  if (image.isNull() || (picture.HasAlpha() && alpha.isNull())) throw std::bad_alloc();
  if (*focal) {
    // The share is turned into pixels of the untrimmed picture and then made relative to the kept
    // rectangle: 0.5 of 1300 is 650, and with kept x 50 and width 1200 it stays 0.5.
    const QPointF p = **focal;
    *focal = QPointF((p.x() * picture.Width() - kept.x()) / kept.width(),
                     (p.y() * picture.Height() - kept.y()) / kept.height());
  }
  // This is read before Image is replaced, while it still gives the untrimmed size.
  outcome->TrimmedFrom = picture.Image.size();
  outcome->TrimmedTo = kept.size();
  picture.Image = std::move(image);
  picture.Alpha = std::move(alpha);
}

void Sharpen(Picture& picture, double reduction, int amount, ResizeOutcome* outcome) {
  outcome->Reduction = reduction;
  // Reduction is stored even when nothing is sharpened. The negated comparison also skips a NaN
  // reduction.
  if (amount <= 0 || !(reduction > kReduced)) return;
  UnsharpMask(picture.Image, SharpenRadius(reduction), SharpenAmount(amount));
  outcome->Sharpened = true;
}

// A focal point that means something: a finite share on each axis.
std::optional<QPointF> UsablePoint(const std::optional<QPointF>& point) {
  // A NaN or infinite share is dropped, so "RsFocus" decides instead.
  if (!point || !std::isfinite(point->x()) || !std::isfinite(point->y())) return std::nullopt;
  return point;
}

}  // namespace

// Aligned crops and padding give no details line, though Words names them.
QStringList ResizeOutcome::DetailsLines() const {
  QStringList lines;
  if (TrimmedFrom.isValid())
    lines << QStringLiteral("Borders trimmed: %1 kept of %2 ...")
                 .arg(SizeText(TrimmedTo), SizeText(TrimmedFrom));
  if (Cropped == Crop::Automatic)
    lines << QStringLiteral("Cropped around the automatic focus ...");
  else if (Cropped == Crop::FocalPoint)
    lines << QStringLiteral("Cropped around the focal point ...");
  if (Sharpened) lines << QStringLiteral("Sharpened after the reduction ...");
  return lines;
}

QString ResizeOutcome::Words() const {
  QStringList words;
  if (TrimmedFrom.isValid()) words << QStringLiteral("borders trimmed");
  if (Cropped == Crop::Automatic)
    words << QStringLiteral("cropped around the automatic focus");
  else if (Cropped == Crop::FocalPoint)
    words << QStringLiteral("cropped around the focal point");
  else if (Cropped == Crop::Aligned)
    words << QStringLiteral("cropped at the alignment");
  if (Padded) words << QStringLiteral("padded");
  if (Sharpened) words << QStringLiteral("sharpened");
  return words.join(QStringLiteral(", "));
}

double SharpenRadius(double reduction) {
  // A zero, negative or NaN reduction counts as 1.
  if (!(reduction > 0)) reduction = 1;
  // A reduction of 1 gives about 1.118 and 2 gives about 0.707; large reductions approach the 0.5
  // floor.
  return std::clamp(std::sqrt(0.25 + 1 / (reduction * reduction)), 0.5, 1.2);
}

// 50 gives 1.0 and 100 gives 2.0; values outside 0 to 100 are clamped first.
double SharpenAmount(int rsSharpen) { return std::clamp(rsSharpen, 0, 100) / 50.0; }

ResizeOutcome ResizeWorkingPicture(Picture& picture, const JobSettings& settings,
                                   const ResizeInputs& inputs) {
  ResizeOutcome outcome;
  if (picture.IsNull()) return outcome;
  const int width = settings.Int(JobField::RsWidth);
  const int height = settings.Int(JobField::RsHeight);
  const QSize box(width, height);
  const int sharpen = settings.Int(JobField::RsSharpen);
  std::optional<QPointF> focal = UsablePoint(inputs.FocalPoint);
  QSize sizeAsStored = inputs.SizeAsStored;
  try {
    if (settings.Int(JobField::TrimBorders) > 0) {
      TrimBorders(picture, settings.Int(JobField::TrimBorders), &focal, &outcome);
      // A trimmed picture is its own size from here on (a trim is never decoded reduced).
      if (outcome.TrimmedFrom.isValid()) sizeAsStored = QSize();
    }
    // Cut returns before the box check and never sharpens.
    if (settings.Int(JobField::RsMode) == ResizeMode::Cut) {
      CutToSize(picture, width, height, settings.Int(JobField::RsAlign),
                settings.Int(JobField::RsValign));
      return outcome;
    }
    // A box under 2 pixels on either axis leaves the picture unresized.
    if (width < 2 || height < 2) return outcome;
    int type = settings.Int(JobField::RsType);
    if (type == kNoChoice) type = ResizeType::InsideBoxKeepAspect;
    const int filter = settings.Int(JobField::Filter);
    const QSize whole = sizeAsStored.isValid() ? sizeAsStored : picture.Image.size();
    // Picture pixels as stored per picture pixel as decoded.
    const double decodedScale = double(whole.width()) / picture.Width();
    // Anything but "Alignment" counts as automatic; this drives both the crop placement and the
    // centring of padding.
    const bool automatic = settings.Int(JobField::RsFocus) != ResizeFocus::Alignment;
    switch (type) {
      case ResizeType::FillAndCrop: {
        CropPlacement placement;
        placement.Align = settings.Int(JobField::RsAlign);
        placement.Valign = settings.Int(JobField::RsValign);
        // A usable focal point wins over the automatic focus. With neither, How keeps its default
        // and the crop is reported as Aligned.
        if (focal) {
          placement.How = CropPlacement::Kind::FocalPoint;
          placement.Point = *focal;
        } else if (automatic) {
          placement.How = CropPlacement::Kind::Automatic;
        }
        const QSize before = picture.Image.size();
        QRect kept;
        if (!FillAndCrop(picture, box, filter == kNoChoice ? ResampleFilter::Nearest : filter,
                         placement, &kept))
          return outcome;
        // A crop is reported only when the fill actually discarded pixels.
        if (kept.size() != before) {
          outcome.Cropped =
              placement.How == CropPlacement::Kind::FocalPoint  ? ResizeOutcome::Crop::FocalPoint
              : placement.How == CropPlacement::Kind::Automatic ? ResizeOutcome::Crop::Automatic
                                                                : ResizeOutcome::Crop::Aligned;
        }
        // Kept width in stored pixels per output pixel: 1000 kept decoded pixels at scale 4 over a
        // 500-pixel output gives 8.
        Sharpen(picture, kept.width() * decodedScale / picture.Width(), sharpen, &outcome);
        return outcome;
      }
      case ResizeType::FitAndPad: {
        if (!FitToBox(picture, box, filter == kNoChoice ? ResampleFilter::Nearest : filter,
                      sizeAsStored))
          return outcome;
        // The reduction is measured on the fitted image, before padding enlarges it to the box.
        Sharpen(picture, ReductionOf(whole, picture.Image.size()), sharpen, &outcome);
        const int fill = settings.Int(JobField::PadColor);
        const bool transparent = fill == kColorNone;
        // The transparent choice for a format that keeps no transparency: the colour that
        // transparent areas become in it.
        const QRgb colour = ColorToRgb(transparent ? settings.Int(JobField::FlattenColor) : fill);
        const int align = automatic ? HorizontalAlign::Center : settings.Int(JobField::RsAlign);
        const int valign = automatic ? VerticalAlign::Middle : settings.Int(JobField::RsValign);
        // This is cleared again when PadToBox reports that it did nothing.
        outcome.Padded = picture.Image.size() != box;
        if (!PadToBox(picture, box, align, valign, colour, transparent && inputs.KeepsTransparency))
          outcome.Padded = false;
        return outcome;
      }
      default: {
        if (inputs.NeverEnlarge) {
          // The check uses the stored size, so a picture decoded reduced is judged by its file
          // size. A fit that would exceed that size on either axis leaves the picture untouched.
          const QSize fitted = FillSize(whole.width(), whole.height(), width, height, type);
          if (fitted.width() > whole.width() || fitted.height() > whole.height()) return outcome;
        }
        if (!FillToSize(picture, width, height, type, filter, sizeAsStored)) return outcome;
        Sharpen(picture, ReductionOf(whole, picture.Image.size()), sharpen, &outcome);
        return outcome;
      }
    }
  } catch (const PictureError&) {
  } catch (const std::bad_alloc&) {
  }
  return outcome;
}

QSize PredictedOutputSize(const JobSettings& settings, const HeaderFacts* facts,
                          bool neverEnlarge) {
  QSize size;
  // The header size is used only when both dimensions are positive.
  if (facts && facts->Width > 0 && facts->Height > 0) {
    size = QSize(facts->Width, facts->Height);
    if (settings.On(JobField::ChangeDPI) && facts->DpiX > 0 && facts->DpiY > 0 &&
        settings.Int(JobField::NewDPI) >= 1) {
      // Height follows the DPI change, and width follows the height in 64-bit arithmetic, at least
      // 1 and capped at INT_MAX; 1000 x 500 with a new height of 250 gives 500 x 250.
      const int h = DpiChangedHeight(size.height(), facts->DpiY, settings.Int(JobField::NewDPI));
      const qint64 w = std::max<qint64>(1, qint64(h) * size.width() / size.height());
      size = QSize(int(std::min<qint64>(w, INT_MAX)), h);
    }
  }
  if (!settings.On(JobField::ResizeChecked)) return size;
  const int width = settings.Int(JobField::RsWidth);
  const int height = settings.Int(JobField::RsHeight);
  const bool cut = settings.Int(JobField::RsMode) == ResizeMode::Cut;
  int type = settings.Int(JobField::RsType);
  if (type == kNoChoice) type = ResizeType::InsideBoxKeepAspect;
  // The box alone decides: the canvas of a Cut, the exact box of "Use width and height" and of
  // a fit and pad.
  if (width >= 2 && height >= 2 &&
      (cut || type == ResizeType::FitAndPad ||
       (type == ResizeType::WidthAndHeight && !neverEnlarge)))
    return QSize(width, height);
  // A trim, or a header without a size, makes the result unknown before the pixels are read.
  if (settings.Int(JobField::TrimBorders) > 0 || !size.isValid()) return {};
  if (width < 2 || height < 2) return size;
  if (type == ResizeType::FillAndCrop) return FillAndCropPlan(size, QSize(width, height)).Output;
  const QSize fitted = FillSize(size.width(), size.height(), width, height, type);
  // Under the never-enlarge rule a fit larger than the source on either axis predicts the source's
  // own size.
  if (neverEnlarge && (fitted.width() > size.width() || fitted.height() > size.height()))
    return size;
  return fitted;
}
