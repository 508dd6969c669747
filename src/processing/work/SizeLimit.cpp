#include "processing/work/SizeLimit.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "imaging/PictureFileType.h"
#include "imaging/Resample.h"
#include "imaging/ResampleKernels.h"

namespace {

// The search takes the logarithm of a file's size to fall in a straight line along a quality
// axis. For JPEG that axis is the logarithm of libjpeg's scaling of its tables (5000 / q under
// 50, 200 - 2q from there, in per cent; the tables' steps stop at 1, so the scaling is taken no
// lower than 3 %): a photograph's size goes about as the scaling to the power -0.75, from a
// tenth of a quality to 100. For the other formats the quality itself, with about a halving of
// the size over twenty steps. These slopes only make the first guess; later guesses take the
// slope from the sizes seen, and the search does not depend on either being right.
constexpr double kJpegSlope = 0.75;
constexpr double kQualitySlope = 0.035;

// The position of quality q (1 to 100, or between) on the axis of the file type.
double QualityAxis(int fileType, double q) {
  if (fileType != PictureFileType::Jpeg) return q;
  const double scaling = q < 50 ? 5000 / q : 200 - 2 * q;
  return -std::log(std::max(scaling, 3.0));
}

// The quality at a position of the axis (the inverse of QualityAxis), not rounded.
double QualityAtAxis(int fileType, double x) {
  if (fileType != PictureFileType::Jpeg) return x;
  const double scaling = std::exp(-x);
  if (scaling <= 3) return 100;
  return scaling <= 100 ? (200 - scaling) / 2 : 5000 / scaling;
}

double FirstSlope(int fileType) {
  return fileType == PictureFileType::Jpeg ? kJpegSlope : kQualitySlope;
}
// A first guess aims a little under the limit, so that it usually fits and the next quality
// up is often the only other encode needed.
constexpr double kAimBelow = 0.99;
// Each step of the size keeps at least this share of the last one's sides.
constexpr double kScaleStep = 0.9;
// The smallest side the steps make.
constexpr int kSmallestSide = 16;

// Whole kilobytes a size takes, rounded up, so that a file over a limit never reads as within.
qint64 KbOf(qint64 bytes) { return (bytes + 1023) / 1024; }

QString SizeText(QSize size) {
  return QStringLiteral("%1 × %2").arg(size.width()).arg(size.height());
}

// One encoding tried.
struct Tried {
  int Step = 0;  // a quality, or a step of the size
  qint64 Size = 0;
  QByteArray Bytes;
  Picture Encoded;
};

}  // namespace

std::vector<QSize> SizeLimitSteps(QSize from) {
  std::vector<QSize> steps{from};
  const int shorter = std::min(from.width(), from.height());
  if (shorter <= kSmallestSide) return steps;
  for (double f = kScaleStep;; f *= kScaleStep) {
    if (shorter * f < kSmallestSide) f = double(kSmallestSide) / shorter;
    QSize size(std::max(1, int(std::lround(from.width() * f))),
               std::max(1, int(std::lround(from.height() * f))));
    if (std::min(size.width(), size.height()) < kSmallestSide) {
      // Rounding took the shorter side under 16: that side is made 16.
      if (from.width() <= from.height())
        size.setWidth(kSmallestSide);
      else
        size.setHeight(kSmallestSide);
    }
    if (size == steps.back()) break;
    steps.push_back(size);
    if (std::min(size.width(), size.height()) <= kSmallestSide) break;
  }
  return steps;
}

namespace {

// A guess between lo and hi (exclusive) where the size, known at both ends and taken to follow
// a straight line in its logarithm along axis (the identity for the steps of the size), meets
// the target; rounded towards the end that fits (larger: hi is the larger file, the quality
// search; otherwise lo is, the steps of the size, which count up as the picture gets smaller).
int Between(const Tried& lo, const Tried& hi, double target, bool larger,
            const std::function<double(double)>& axis = {},
            const std::function<double(double)>& fromAxis = {}) {
  const double a = std::log(double(lo.Size));
  const double b = std::log(double(hi.Size));
  int guess;
  if (std::abs(b - a) < 1e-9) {
    guess = (lo.Step + hi.Step) / 2;
  } else {
    const double t = (std::log(target) - a) / (b - a);
    double at;
    if (axis) {
      const double xa = axis(lo.Step), xb = axis(hi.Step);
      at = fromAxis(xa + t * (xb - xa));
    } else {
      at = lo.Step + t * (hi.Step - lo.Step);
    }
    guess = larger ? int(std::floor(at)) : int(std::ceil(at));
  }
  return std::clamp(guess, lo.Step + 1, hi.Step - 1);
}

}  // namespace

QString SizeLimitOutcome::Words() const {
  if (!Searched) return {};
  QString words;
  if (Quality > 0) words = QStringLiteral("quality %1").arg(Quality);
  if (Scaled()) {
    if (!words.isEmpty()) words += QStringLiteral(" and ");
    words += SizeText(To) + QStringLiteral(" (from ") + SizeText(From) + QLatin1Char(')');
  }
  if (!words.isEmpty()) words += QStringLiteral(", ");
  return words + QStringLiteral("%1 KB").arg(KbOf(Bytes));
}

QString SizeLimitOutcome::FailureText() const {
  QString text = QStringLiteral("cannot be made smaller than %1 KB: %2 KB")
                     .arg(LimitBytes / 1024)
                     .arg(KbOf(Bytes));
  if (Quality > 0)
    text += QStringLiteral(" at quality %1 and %2").arg(Quality).arg(SizeText(To));
  else
    text += QStringLiteral(" at %1").arg(SizeText(To));
  return text;
}

int EncoderQuality(const PictureParams& params, int fileType) {
  switch (fileType) {
    case PictureFileType::Jpeg:
      return params.JpegQuality;
    case PictureFileType::WebP:
      return params.WebpLossless ? 0 : params.WebpQuality;
    case PictureFileType::Avif:
      return params.AvifQuality;
    case PictureFileType::JpegXl:
      return params.JxlLossless ? 0 : params.JxlQuality;
    default:
      return 0;
  }
}

void SetEncoderQuality(PictureParams& params, int fileType, int quality) {
  switch (fileType) {
    case PictureFileType::Jpeg:
      params.JpegQuality = quality;
      break;
    case PictureFileType::WebP:
      params.WebpQuality = quality;
      break;
    case PictureFileType::Avif:
      params.AvifQuality = quality;
      break;
    case PictureFileType::JpegXl:
      params.JxlQuality = quality;
      break;
    default:
      break;
  }
}

qint64 SizeLimitBytes(int kb) { return kb > 0 ? qint64(kb) * 1024 : 0; }

QByteArray EncodeWithinLimit(Picture& picture, const Picture& beforeOptions, int fileType,
                             qint64 limitBytes, int minQuality, int filter,
                             const std::function<void(Picture&)>& reapply,
                             const std::function<QByteArray(const Picture&)>& encode,
                             SizeLimitOutcome* outcome) {
  SizeLimitOutcome out;
  out.LimitBytes = limitBytes;
  // Under a limit a JPEG gets tables made for it: the same pixels in fewer bytes.
  if (limitBytes > 0 && fileType == PictureFileType::Jpeg) picture.Params.JpegOptimizeCoding = true;
  out.From = out.To = picture.Image.size();
  out.JobQuality = out.Quality = EncoderQuality(picture.Params, fileType);
  QByteArray first = encode(picture);
  out.Encodes = 1;
  out.Bytes = first.size();
  if (limitBytes <= 0 || first.size() <= limitBytes) {
    if (outcome) *outcome = out;
    return first;
  }
  out.Searched = true;
  if (fileType == PictureFileType::WebP && picture.Params.WebpLossless)
    out.Remark = QStringLiteral("lossless WebP has no quality to lower");
  else if (fileType == PictureFileType::JpegXl && picture.Params.JxlLossless)
    out.Remark = QStringLiteral("lossless JPEG XL has no quality to lower");

  // The settings every further encoding uses beside its quality: the strongest lossless
  // compression of PNG.
  const auto strongest = [fileType](Picture& p) {
    if (fileType == PictureFileType::Png) p.Params.PngLevel = 9;
    if (fileType == PictureFileType::Jpeg) p.Params.JpegOptimizeCoding = true;
  };
  const auto tryPicture = [&](Picture p, int step) {
    Tried t;
    t.Step = step;
    t.Bytes = encode(p);
    t.Size = t.Bytes.size();
    t.Encoded = std::move(p);
    ++out.Encodes;
    return t;
  };
  const double target = double(limitBytes);
  Tried best;  // the smallest over the limit so far, or the one that fits
  best.Size = first.size();
  best.Bytes = first;
  best.Encoded = picture;
  bool found = false;
  int scaleQuality = out.JobQuality;

  if (out.JobQuality > 0) {
    // The highest quality from the floor up that fits. hi is over the limit; lo, once known,
    // fits.
    const int floorQuality = std::clamp(minQuality, 1, out.JobQuality);
    scaleQuality = floorQuality;
    const auto axis = [fileType](double q) { return QualityAxis(fileType, q); };
    const auto fromAxis = [fileType](double x) { return QualityAtAxis(fileType, x); };
    const auto atQuality = [&](int q) {
      Picture p = picture;
      SetEncoderQuality(p.Params, fileType, q);
      return tryPicture(std::move(p), q);
    };
    Tried hi;
    hi.Step = out.JobQuality;
    hi.Size = first.size();
    Tried over;  // the over-the-limit encoding before hi, for the slope
    Tried lo;
    bool haveLo = false;
    while (hi.Step > floorQuality && (!haveLo || hi.Step - lo.Step > 1)) {
      int guess;
      if (haveLo) {
        guess = Between(lo, hi, target, true, axis, fromAxis);
      } else {
        // From the slope of the two largest files, or the format's usual one.
        double slope = FirstSlope(fileType);
        if (over.Size > hi.Size && over.Step > hi.Step)
          slope = std::log(double(over.Size) / hi.Size) / (axis(over.Step) - axis(hi.Step));
        slope = std::max(slope, FirstSlope(fileType) / 8);
        const double at =
            fromAxis(axis(hi.Step) - std::log(hi.Size / (target * kAimBelow)) / slope);
        guess = std::clamp(int(std::floor(at)), floorQuality, hi.Step - 1);
      }
      Tried t = atQuality(guess);
      if (t.Size <= limitBytes) {
        lo = std::move(t);
        haveLo = true;
      } else {
        if (t.Size < best.Size) {
          best.Size = t.Size;
          best.Bytes = t.Bytes;
          best.Encoded = t.Encoded;
        }
        over = std::move(hi);
        hi = std::move(t);
      }
    }
    if (haveLo) {
      picture = std::move(lo.Encoded);
      out.Quality = lo.Step;
      out.Bytes = lo.Size;
      if (outcome) *outcome = out;
      return lo.Bytes;
    }
    out.Quality = floorQuality;
  } else if (fileType == PictureFileType::Png && picture.Params.PngLevel < 9) {
    // The strongest compression loses nothing: tried before any smaller step.
    Picture p = picture;
    strongest(p);
    Tried t = tryPicture(std::move(p), 0);
    if (t.Size <= limitBytes) {
      picture = std::move(t.Encoded);
      out.Bytes = t.Size;
      if (outcome) *outcome = out;
      return t.Bytes;
    }
    if (t.Size < best.Size) best = std::move(t);
  }

  // Smaller steps at the floor quality. Step 0 (the full size) is over the limit; the search
  // looks for the first step that fits.
  const std::vector<QSize> steps = SizeLimitSteps(out.From);
  const int last = int(steps.size()) - 1;
  const int scaleFilter =
      filter == ResampleFilter::None || filter < 0 || filter >= ResampleFilter::Count
          ? ResampleFilter::Nearest
          : filter;
  const auto atStep = [&](int k) {
    Picture p = beforeOptions;
    ResamplePicture(p, steps[k].width(), steps[k].height(), scaleFilter);
    reapply(p);
    strongest(p);
    if (scaleQuality > 0) SetEncoderQuality(p.Params, fileType, scaleQuality);
    return tryPicture(std::move(p), k);
  };
  Tried lo;  // over the limit (larger)
  lo.Step = 0;
  lo.Size = best.Size;
  Tried hi;  // fits (smaller), once known
  bool haveHi = false;
  while (last > 0 && (haveHi ? hi.Step - lo.Step > 1 : lo.Step < last)) {
    int guess;
    if (haveHi) {
      guess = Between(lo, hi, target, false);
    } else {
      // The size follows the pixels: the side that fits is about the square root of the
      // share of bytes that must go.
      const double share = std::sqrt(target * kAimBelow / double(lo.Size));
      const double side = std::min(out.From.width(), out.From.height());
      const double fromSide = std::min(steps[lo.Step].width(), steps[lo.Step].height());
      const double want = fromSide * share / side;
      const int k = int(std::ceil(std::log(std::max(want, 1e-9)) / std::log(kScaleStep)));
      guess = std::clamp(k, lo.Step + 1, last);
    }
    Tried t = atStep(guess);
    if (t.Size <= limitBytes) {
      hi = std::move(t);
      haveHi = true;
    } else {
      lo = std::move(t);
      if (lo.Size < best.Size) {
        best.Size = lo.Size;
        best.Bytes = lo.Bytes;
        best.Encoded = lo.Encoded;
      }
    }
  }
  if (haveHi) {
    found = true;
    best = std::move(hi);
  }
  picture = std::move(best.Encoded);
  out.To = picture.Image.size();
  out.Bytes = best.Size;
  out.Fits = found;
  if (outcome) *outcome = out;
  return best.Bytes;
}
