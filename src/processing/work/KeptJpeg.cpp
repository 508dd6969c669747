#include "processing/work/KeptJpeg.h"

#include <QFile>
#include <algorithm>

#include "imaging/ColorConversion.h"
#include "imaging/JpegTransform.h"
#include "imaging/Orientation.h"
#include "imaging/PictureError.h"
#include "imaging/codecs/JpegQuality.h"
#include "imaging/codecs/JxlWrite.h"
#include "processing/work/ColorOutput.h"
#include "processing/work/PictureSteps.h"
#include "settings/JobChoices.h"
#include "transforms/ResizeGeometry.h"

namespace {

bool IsJpegXl(int targetType) { return targetType == PictureFileType::JpegXl; }

// Whether the JPEG XL output is lossless: "JXLLossless", or the quality 100 that cjxl counts as
// lossless.
bool LosslessJxl(const JobSettings& settings) {
  return settings.On(JobField::JXLLossless) ||
         settings.ChoiceText(JobField::JXLQuality) == QStringLiteral("100");
}

// Whether a re-encoding at the job's JPEG quality would make the very tables the file has: the
// quality is then kept, whatever "KeepQuality" says.
bool SameTables(const JpegLayout& layout, int quality) {
  if (quality < 1 || quality > 100) return false;
  for (std::size_t i = 0; i < layout.Components.size(); ++i) {
    const auto& table = layout.Tables[std::size_t(layout.Components[i].Table)];
    if (!table || *table != ScaledQuantTable(i == 0 ? 0 : 1, quality)) return false;
  }
  return !layout.Components.empty();
}

// What of the file's own facts makes the job change its pixels.
QString PixelChangeOfPicture(const JpegLayout& layout, const PictureParams& params,
                             const JobSettings& settings, int targetType) {
  if (settings.On(JobField::ChangeDPI)) {
    // The resolution change keeps the printed size: it resamples unless the size stays.
    const int newDpi = settings.Int(JobField::NewDPI);
    const int height = DpiChangedHeight(params.Height, params.DpiY, newDpi);
    const qint64 width = std::max<qint64>(1, qint64(height) * params.Width / params.Height);
    if (height != params.Height || width != params.Width)
      return QStringLiteral("the resolution change resamples the picture");
  }
  if (targetType == PictureFileType::Jpeg && !settings.On(JobField::KeepQuality)) {
    const int quality = settings.ChoiceText(JobField::JPEGQuality).toInt();
    if (!SameTables(layout, quality))
      return QStringLiteral("the quality is changed to %1").arg(quality);
  }
  const bool cmyk = layout.Components.size() == 4;
  const bool rgbProfile = IsRgbProfile(params.IccProfile);
  if (ConvertsToSrgb(settings) && (cmyk || rgbProfile))
    return QStringLiteral("the colours are converted to sRGB");
  if (MetadataChoiceOf(settings) == MetaRemove::RemoveAll &&
      (rgbProfile || (cmyk && !params.IccProfile.isEmpty())))
    return QStringLiteral("the colours are converted to sRGB as the colour profile is removed");
  if (IsJpegXl(targetType)) {
    QString kind;
    if (layout.Arithmetic)
      kind = QStringLiteral("arithmetic coding");
    else if (layout.Precision != 8)
      kind = QStringLiteral("%1-bit samples").arg(layout.Precision);
    else if (layout.Components.size() != 1 && layout.Components.size() != 3)
      kind = QStringLiteral("%1 colour components").arg(layout.Components.size());
    if (!kind.isEmpty())
      return QStringLiteral("JPEG XL cannot hold this JPEG's data as it is (%1)").arg(kind);
  }
  return {};
}

// Whether the job asks for no change of the file's metadata: all of it kept, nothing stamped,
// the resolution and the colour profile as the file has them. Such a file goes out as it is;
// the metadata step's own repairs (a block cut down, the IPTC fields copied into XMP, an empty
// EXIF block dropped) are not worth a file that is no longer the source.
bool NoMetadataChange(const PictureParams& params, const PictureParams& asRead,
                      const JobSettings& settings) {
  return MetadataChoiceOf(settings) == MetaRemove::KeepAll &&
         settings.Text(JobField::MetaAuthor).trimmed().isEmpty() &&
         settings.Text(JobField::MetaCopyright).trimmed().isEmpty() && params.DpiX == asRead.DpiX &&
         params.DpiY == asRead.DpiY && params.IccProfile == asRead.IccProfile;
}

OutputEncoding KeptEncoding(int targetType) {
  return IsJpegXl(targetType) ? OutputEncoding::RecompressedReversibly
                              : OutputEncoding::KeptJpegData;
}

}  // namespace

QString EncodingText(OutputEncoding encoding) {
  switch (encoding) {
    case OutputEncoding::KeptJpegData:
      return QStringLiteral("kept its JPEG data");
    case OutputEncoding::TurnedLosslessly:
      return QStringLiteral("turned losslessly");
    case OutputEncoding::RecompressedReversibly:
      return QStringLiteral("recompressed reversibly into JPEG XL");
    case OutputEncoding::Reencoded:
      break;
  }
  return QStringLiteral("re-encoded");
}

ByteView KeptJpeg::Data() const {
  const QByteArray& data = Turned.isEmpty() ? Source : Turned;
  return ByteView(reinterpret_cast<const std::uint8_t*>(data.constData()),
                  std::size_t(data.size()));
}

bool KeepsJpegDataFor(int targetType) {
  return targetType == PictureFileType::Jpeg || IsJpegXl(targetType);
}

QString PixelChangeOfSettings(const JobSettings& settings, int targetType) {
  if (settings.On(JobField::ResizeChecked)) return QStringLiteral("the picture is resized");
  if (settings.On(JobField::WatermarkChecked)) return QStringLiteral("a watermark is stamped");
  if (IsJpegXl(targetType) && !LosslessJxl(settings))
    return QStringLiteral("the JPEG XL output is lossy");
  return {};
}

KeptJpeg PlanKeptJpeg(QByteArray source, const JobSettings& settings, int targetType, bool turn) {
  KeptJpeg kept;
  kept.Source = std::move(source);
  const ByteView data(reinterpret_cast<const std::uint8_t*>(kept.Source.constData()),
                      std::size_t(kept.Source.size()));
  kept.Reason = PixelChangeOfSettings(settings, targetType);
  if (!kept.Reason.isEmpty()) return kept;
  kept.Layout = ReadJpegLayout(data, !turn);
  if (!kept.Layout.Kept()) {
    kept.Reason = kept.Layout.Problem;
    return kept;
  }
  kept.AsRead = JpegParamsOf(kept.Layout);
  kept.Reason = PixelChangeOfPicture(kept.Layout, kept.AsRead, settings, targetType);
  if (!kept.Reason.isEmpty()) return kept;

  bool invalid = false;
  const int orientation = JpegOrientation(kept.Layout, &invalid);
  // An orientation outside 1 to 8 means upright, as every reader takes it; the tag is made 1.
  kept.MarkUpright = invalid;
  const bool keepsTag = MetadataChoiceOf(settings) != MetaRemove::RemoveAll;
  // JPEG XL keeps the orientation of the JPEG's EXIF in its code stream, which every decoder
  // applies: its data stays as it is while the EXIF block goes with it.
  if (orientation == kUpright || (IsJpegXl(targetType) && keepsTag)) {
    kept.Encoding = KeptEncoding(targetType);
    return kept;
  }
  // Trimming the partial edge blocks would cut off pixels; the tag, which viewers honour, loses
  // nothing. The library turns 8-bit data only.
  QString unturned;
  if (kept.Layout.Precision != 8)
    unturned = QStringLiteral("%1-bit data cannot be turned here").arg(kept.Layout.Precision);
  else if (!TurnsPerfectly(kept.Layout, orientation))
    unturned = QStringLiteral("the picture is not a whole number of blocks");
  if (!unturned.isEmpty()) {
    if (!keepsTag) {
      kept.Reason = QStringLiteral(
                        "its orientation cannot be turned losslessly, as %1, and the tag that "
                        "gives it is removed with the metadata")
                        .arg(unturned);
      return kept;
    }
    kept.Encoding = KeptEncoding(targetType);
    kept.Reason = QStringLiteral("its orientation is left to its tag, as %1").arg(unturned);
    return kept;
  }
  if (!turn) {
    kept.Encoding = IsJpegXl(targetType) ? OutputEncoding::RecompressedReversibly
                                         : OutputEncoding::TurnedLosslessly;
    return kept;
  }
  TurnResult turned = TurnJpegUpright(data, kept.Layout, orientation);
  JpegLayout layout;
  if (turned.Outcome == TurnOutcome::Turned) {
    layout = ReadJpegLayout(ByteView(reinterpret_cast<const std::uint8_t*>(turned.Jpeg.constData()),
                                     std::size_t(turned.Jpeg.size())));
    if (!layout.Kept()) turned.Why = layout.Problem;
  }
  if (turned.Outcome != TurnOutcome::Turned || !layout.Kept()) {
    kept.Reason = QStringLiteral("the lossless turn failed: %1").arg(turned.Why);
    return kept;
  }
  kept.Turned = std::move(turned.Jpeg);
  kept.Layout = std::move(layout);
  kept.MarkUpright = true;
  kept.Encoding = IsJpegXl(targetType) ? OutputEncoding::RecompressedReversibly
                                       : OutputEncoding::TurnedLosslessly;
  return kept;
}

QByteArray KeptJpegBytes(const KeptJpeg& kept, const PictureParams& params,
                         const JobSettings& settings, int targetType) {
  const bool asItIs =
      kept.Turned.isEmpty() && !kept.MarkUpright && NoMetadataChange(params, kept.AsRead, settings);
  const QByteArray jpeg =
      asItIs ? kept.Source : JpegWithMetadata(kept.Data(), kept.Layout, params, kept.MarkUpright);
  if (!IsJpegXl(targetType)) return jpeg;
  try {
    return JxlFromJpeg(jpeg, params.JxlEffort);
  } catch (const PictureError& e) {
    throw PictureError(
        QStringLiteral("JPEG XL cannot hold this JPEG's data as it is: %1").arg(e.Text()));
  }
}

ForeseenEncoding ForeseeEncoding(const QString& path, int sourceType, const JobSettings& settings,
                                 int targetType) {
  ForeseenEncoding foreseen;
  if (sourceType != PictureFileType::Jpeg || !KeepsJpegDataFor(targetType)) return foreseen;
  foreseen.Reason = PixelChangeOfSettings(settings, targetType);
  if (!foreseen.Reason.isEmpty()) return foreseen;
  // Only the header is walked: the file is mapped, and the pages of its scans never read.
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || file.size() == 0) return foreseen;
  const uchar* mapped = file.map(0, file.size());
  if (!mapped) return foreseen;
  const KeptJpeg kept = PlanKeptJpeg(
      QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), qsizetype(file.size())),
      settings, targetType, false);
  foreseen.Encoding = kept.Encoding;
  foreseen.Reason = kept.Reason;
  return foreseen;
}
