#include "processing/work/WorkMemory.h"

#include <QSize>
#include <algorithm>
#include <vector>

#include "imaging/PictureIO.h"
#include "imaging/PictureLimits.h"
#include "processing/work/ExtraOutputs.h"
#include "processing/work/OutputFormats.h"
#include "processing/work/PictureSteps.h"
#include "transforms/ResizeGeometry.h"

namespace {

// One output of the work: the main one or an extra size, with the settings it is worked with.
struct Output {
  JobSettings Settings;
  bool Extra = false;
};

// Whether the output options reduce the picture to a palette (or to black and white): the
// reduction works on a 32-bit copy and makes an index a pixel.
bool ReducesColors(const JobSettings& settings) {
  switch (settings.Int(JobField::OutputFormat)) {
    case OutputFormat::Gif:
      return true;
    case OutputFormat::Bmp: {
      const int choice = settings.Int(JobField::BmpColor);
      return choice == BmpColor::BlackAndWhite || choice == BmpColor::Colors16 ||
             choice == BmpColor::Colors256;
    }
    case OutputFormat::Pcx:
      return settings.Int(JobField::PCXColor) == PaletteColor::Colors256;
    case OutputFormat::Tga:
      return settings.Int(JobField::TGAColor) == PaletteColor::Colors256;
    default:
      return false;
  }
}

// The bytes of the resampler's intermediate rows for a from -> to resize: the rows of one pass,
// whichever order it takes (ResampleImage), with the samples of the picture and its alpha plane.
qint64 ResampleRows(QSize from, QSize to, bool alpha) {
  const qint64 rows =
      std::max(qint64(to.width()) * from.height(), qint64(from.width()) * to.height());
  return rows * (alpha ? 4 : 3);
}

QSize Reduced(QSize size, int k) {
  return QSize((size.width() + k - 1) / k, (size.height() + k - 1) / k);
}

qint64 Bytes(QSize size, bool alpha) { return PictureBytes(size.width(), size.height(), alpha); }

}  // namespace

qint64 WorkMemoryEstimate(const QString& path, const JobSettings& settings) {
  HeaderFacts facts;
  int shared = 1;
  const qint64 read = ReadMemoryEstimate(
      path,
      [&](const HeaderFacts& header) {
        ReadOptions options;
        options.ScaleDenominator = shared = ShrinkOnLoadDenominator(header, settings);
        return options;
      },
      &facts);
  if (facts.Width <= 0 || facts.Height <= 0) return 0;
  const QSize whole(facts.Width, facts.Height);
  const bool alpha = MayHaveAlpha(facts);
  const qint64 decoded = Bytes(Reduced(whole, shared), alpha);

  std::vector<Output> outputs = {{settings, false}};
  for (const ExtraOutput& extra : ExtraOutputsOf(settings))
    outputs.push_back({ExtraOutputSettings(settings, extra), true});
  const bool sharedByOutputs = outputs.size() > 1;

  qint64 kept = 0;     // held until the commit (or the output's resize)
  qint64 passing = 0;  // the largest need of one step, given back when it ends
  for (const Output& output : outputs) {
    const JobSettings& s = output.Settings;
    const int fileType = OutputFileType(s.Int(JobField::OutputFormat));
    // An extra size that alone would be decoded more reduced gets its own reduced copy.
    const int own = output.Extra ? std::max(shared, ShrinkOnLoadDenominator(facts, s)) : shared;
    QSize size = Reduced(whole, own);
    const bool flattens = alpha && !OutputKeepsTransparency(fileType);
    const bool outAlpha = alpha && !flattens;
    const bool changesPixels = flattens || MetadataChoiceOf(s) == MetaRemove::RemoveAll;
    if (own != shared || (changesPixels && sharedByOutputs))
      kept += Bytes(size, alpha);
    else if (changesPixels)
      passing = std::max(passing, Bytes(size, alpha));

    // The picture the steps end with: resampled by a change of DPI, then by the resize.
    QSize base = size;
    if (s.On(JobField::ChangeDPI) && facts.DpiY > 0) {
      const int h = DpiChangedHeight(size.height(), facts.DpiY, s.Int(JobField::NewDPI));
      const QSize changed(
          int(std::clamp<qint64>(qint64(h) * size.width() / std::max(1, size.height()), 1,
                                 kMaxPictureSide)),
          std::min(h, kMaxPictureSide));
      kept += Bytes(changed, outAlpha);
      passing = std::max(passing, ResampleRows(size, changed, outAlpha));
      base = changed;
    }
    QSize result = base;
    bool newPicture = sharedByOutputs;  // a shared picture is copied by the first change
    if (s.On(JobField::ResizeChecked)) {
      const int w = s.Int(JobField::RsWidth);
      const int h = s.Int(JobField::RsHeight);
      const bool enlarges = output.Extra && ResizeWouldEnlarge(s, base == size ? whole : base);
      if (w >= 2 && h >= 2 && !enlarges) {
        newPicture = true;
        if (s.Int(JobField::RsMode) == ResizeMode::Cut) {
          result = QSize(w, h);
        } else {
          // The size comes from the picture's stored size when it was decoded reduced.
          const QSize from = base == size && own > 1 ? whole : base;
          result = FillSize(from.width(), from.height(), w, h, s.Int(JobField::RsType))
                       .boundedTo(QSize(kMaxPictureSide, kMaxPictureSide));
          passing = std::max(passing, ResampleRows(base, result, outAlpha));
        }
      }
    }
    if (newPicture) kept += Bytes(result, outAlpha);
    const qint64 pixels = qint64(result.width()) * result.height();
    // libimagequant's copy and histogram: for noise, where every pixel has a colour of its own,
    // up to 18 bytes a pixel.
    if (ReducesColors(s)) passing = std::max(passing, 18 * pixels + (8 << 20));
    kept += WriteMemoryEstimate(OutputExtension(s.Int(JobField::OutputFormat)), result.width(),
                                result.height(), outAlpha);
  }
  // The libraries' own state, the metadata and the details lines.
  constexpr qint64 kOverhead = 4 << 20;
  return std::max(read, decoded + kept + passing) + kOverhead;
}
