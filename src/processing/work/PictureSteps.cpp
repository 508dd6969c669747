#include "processing/work/PictureSteps.h"

#include <algorithm>
#include <exception>

#include "imaging/ColorConversion.h"
#include "imaging/Metadata.h"
#include "imaging/PictureIO.h"
#include "processing/work/ColorOutput.h"
#include "processing/work/ExtraOutputs.h"
#include "processing/work/OutputFormats.h"
#include "processing/work/OutputSteps.h"
#include "transforms/ResizeGeometry.h"
#include "watermark/TextWatermark.h"

WatermarkFont WatermarkFontOf(const JobSettings& settings) {
  WatermarkFont font;
  font.Name = settings.Text(JobField::FontName);
  font.Size = settings.Int(JobField::FontSize);
  font.Color = settings.Int(JobField::FontColor);
  font.CharSet = settings.Int(JobField::FontCharSet);
  font.Style = settings.Int(JobField::FontStyle);
  font.Pitch = settings.Int(JobField::FontPitch);
  return font;
}

ImageLogoOptions ImageLogoOptionsOf(const JobSettings& settings) {
  ImageLogoOptions options;
  options.Transparence = settings.Int(JobField::WmTrans);
  options.Position = settings.Int(JobField::WmPosit);
  options.RemoveBackground = settings.On(JobField::RemoveBgChecked);
  options.BackgroundColor = settings.Int(JobField::WmBgColor);
  options.RelativeSize = settings.Int(JobField::WmRelSize);
  return options;
}

WatermarkFit WatermarkFitOf(const JobSettings& settings) {
  WatermarkFit fit;
  fit.RelativeSize = settings.Int(JobField::WmRelSize);
  fit.AutoColor = settings.On(JobField::WmAutoColor);
  return fit;
}

int MetadataChoiceOf(const JobSettings& settings) {
  if (settings.On(JobField::RemoveExif)) return MetaRemove::RemoveAll;
  const int choice = settings.Int(JobField::MetaRemove);
  return choice == kNoChoice ? MetaRemove::KeepAll : choice;
}

QString PrepareWorkingPicture(Picture& picture, const JobSettings& settings,
                              const QString& sourcePath) {
  const int format = settings.Int(JobField::OutputFormat);
  const bool carriesMetadata = WriterCarriesMetadata(OutputExtension(format));
  MetadataEdit edit;
  const QString author = settings.Text(JobField::MetaAuthor);
  const QString copyright = settings.Text(JobField::MetaCopyright);
  if (carriesMetadata && (!author.trimmed().isEmpty() || !copyright.trimmed().isEmpty())) {
    // The watermark's macros, with the values of the picture as it was read (before any
    // removal: "{$EY}" is the year the picture was taken).
    const WatermarkMacroValues values = WatermarkMacroValuesFor(sourcePath, picture.Params.Exif);
    edit.Author = ExpandWatermarkMacros(author, values).trimmed();
    edit.Copyright = ExpandWatermarkMacros(copyright, values).trimmed();
  }
  const int choice = MetadataChoiceOf(settings);
  if (choice == MetaRemove::RemoveAll) {
    // The colour profile goes with the rest of the metadata; the pixels are brought to sRGB
    // first, so that the picture keeps its colours without it.
    ConvertPictureToSrgb(picture);
    picture.Params.ClearMetadata();
  }
  // Colours for viewers that ignore profiles, before the steps that draw on the picture.
  ApplyColorOutput(picture, settings);
  QString leftOut;
  if (carriesMetadata) {
    edit.RemovePrivate = choice == MetaRemove::RemovePrivate;
    edit.ForJpeg = OutputFileType(format) == PictureFileType::Jpeg;
    leftOut = EditMetadata(picture.Params, edit);
  }
  if (settings.On(JobField::ChangeDPI)) ChangeDpi(picture, settings.Int(JobField::NewDPI));
  return leftOut;
}

namespace {

// The reduction that the main output of settings alone allows.
int OwnDenominator(const HeaderFacts& facts, const JobSettings& settings) {
  if (facts.FileType != PictureFileType::Jpeg || facts.Width <= 0 || facts.Height <= 0) return 1;
  if (!settings.On(JobField::ResizeChecked) || settings.Int(JobField::RsMode) == ResizeMode::Cut)
    return 1;
  // The DPI change resamples the whole picture before the resize; its size follows from the
  // picture's own.
  if (settings.On(JobField::ChangeDPI)) return 1;
  // The trim finds the borders in the pixels; what is left of the picture, and so the size the
  // decode must cover, is not known before.
  if (settings.Int(JobField::TrimBorders) > 0) return 1;
  const int width = settings.Int(JobField::RsWidth);
  const int height = settings.Int(JobField::RsHeight);
  if (width < 2 || height < 2) return 1;
  // FillSize counts an unselected type (-1) as 3, as the resize does.
  const QSize target =
      FillSize(facts.Width, facts.Height, width, height, settings.Int(JobField::RsType));
  // A reduced decode of a w-pixel line has ceil(w / k) pixels.
  for (const int k : {8, 4, 2}) {
    if ((facts.Width + k - 1) / k >= target.width() &&
        (facts.Height + k - 1) / k >= target.height())
      return k;
  }
  return 1;
}

}  // namespace

int ShrinkOnLoadDenominator(const HeaderFacts& facts, const JobSettings& settings) {
  // Every output is made from the one decode: the largest of them decides.
  int k = OwnDenominator(facts, settings);
  for (const ExtraOutput& extra : ExtraOutputsOf(settings)) {
    if (k == 1) break;
    k = std::min(k, OwnDenominator(facts, ExtraOutputSettings(settings, extra)));
  }
  return k;
}

Picture ReadWorkingPicture(const QString& path, const JobSettings& settings, QSize* sizeAsStored) {
  QSize stored;
  Picture picture = ReadPicture(path, [&](const HeaderFacts& facts) {
    ReadOptions options;
    options.ScaleDenominator = ShrinkOnLoadDenominator(facts, settings);
    if (options.ScaleDenominator > 1) stored = QSize(facts.Width, facts.Height);
    return options;
  });
  // Only a picture that came out reduced needs its stored size for the resize.
  if (stored == picture.Image.size()) stored = QSize();
  if (sizeAsStored) *sizeAsStored = stored;
  return picture;
}

void ResizeAndWatermark(Picture& picture, const JobSettings& settings, const QString& sourcePath,
                        const DetailsSink& details, const ResizeInputs& inputs,
                        ResizeOutcome* outcome) {
  try {
    if (settings.On(JobField::ResizeChecked)) {
      details(QStringLiteral("Resizing output file ..."), true);
      // Fill also when nothing is selected.
      const ResizeOutcome done = ResizeWorkingPicture(picture, settings, inputs);
      for (const QString& line : done.DetailsLines()) details(line, false);
      if (outcome) *outcome = done;
      details(QStringLiteral("Picture resized sucessfully ..."), false);
    }
    if (settings.On(JobField::WatermarkChecked)) {
      details(QStringLiteral("add watermark to output file ..."), false);
      // The image logo also when nothing is selected.
      const bool logo = settings.Int(JobField::WmType) != WatermarkType::Text;
      const StampOutcome outcome =
          logo ? StampImageWatermark(picture, settings.Text(JobField::WmImage),
                                     ImageLogoOptionsOf(settings))
               : StampTextWatermark(
                     picture, settings.Text(JobField::WmText), settings.Int(JobField::WmTrans),
                     settings.Int(JobField::WmAngle), settings.Int(JobField::WmPosit),
                     WatermarkFontOf(settings), sourcePath, WatermarkFitOf(settings));
      if (outcome == StampOutcome::TooSmall)
        details(logo ? QStringLiteral("watermark not added: the logo would be under %1 pixels "
                                      "high on this picture ...")
                           .arg(kMinLogoHeight)
                     : QStringLiteral("watermark not added: the text would be under %1 pixels "
                                      "high on this picture ...")
                           .arg(kMinTextLine),
                false);
      else
        details(QStringLiteral("watermark adding sucessfully ..."), false);
    }
  } catch (const LogoError&) {
    // A logo that cannot be read fails the picture: it would go out without its mark.
    throw;
  } catch (const std::exception&) {
    // The picture is written in whatever state the failed step left it.
  }
}

bool ApplyOutputOptions(Picture& picture, int sourceType, int targetType,
                        const JobSettings& settings, const DetailsSink& details) {
  if (sourceType == targetType && settings.On(JobField::KeepQuality)) return false;
  const bool changed = ApplyColorDepth(picture, settings);
  details(QStringLiteral("Converting colors ..."), false);
  SetEncoderOptions(picture, targetType, settings);
  return changed;
}
