/*
 * Applies the output format's last changes to a working picture, reading the job settings afresh
 * on each call. FlattenForOutput fills in transparency. ApplyColorDepth reduces the pixels to the
 * format's colour list and records the matching BitsPerSample and SamplesPerPixel for the writer.
 * SetEncoderOptions copies quality, level and compression into Params. The helpers change the
 * pixels and their Params together, so the two stay in step.
 */
#include "processing/work/OutputSteps.h"

#include "imaging/ColorReduce.h"
#include "imaging/Dither.h"
#include "imaging/Flatten.h"
#include "processing/work/OutputFormats.h"
#include "settings/JobChoices.h"
#include "util/ColorValue.h"
#include "util/Errors.h"

namespace {

// One sample per pixel means palette indices of bits bits, so colors must fit in them: 16 colours
// need 4 bits.
void ReduceTo(Picture& picture, int colors, int bits) {
  picture.Image = ReduceColors(picture.Image, colors);
  picture.Params.BitsPerSample = bits;
  picture.Params.SamplesPerPixel = 1;
}

void BlackAndWhite(Picture& picture) {
  picture.Image = DitherToBlackAndWhite(picture.Image);
  picture.Params.BitsPerSample = 1;
  picture.Params.SamplesPerPixel = 1;
}

// "True Color": only a 1-bit picture is converted; every picture is then written as 8 x 3.
bool TrueColor(Picture& picture) {
  bool changed = false;
  const QImage::Format format = picture.Image.format();
  // Both bit orders of Qt's 1-bit format are caught. Any other picture keeps its pixels and is
  // only labelled 8 x 3, so changed stays false and no repaint is asked for.
  if (format == QImage::Format_Mono || format == QImage::Format_MonoLSB) {
    picture.Image = MonoToBgr(picture.Image);
    changed = true;
  }
  picture.Params.BitsPerSample = 8;
  picture.Params.SamplesPerPixel = 3;
  return changed;
}

// The quality a quality list shows (its item's text); 0 when nothing is selected.
int QualityOf(const JobSettings& settings, JobField field) {
  // An empty or non-numeric text gives 0, which the callers take as no quality to set.
  return settings.ChoiceText(field).toInt();
}

}  // namespace

void FlattenForOutput(Picture& picture, int targetFileType, const JobSettings& settings) {
  // A picture without alpha returns at once, before the flatten colour is read.
  if (!picture.HasAlpha() || OutputKeepsTransparency(targetFileType)) return;
  FlattenOnto(picture, ColorToRgb(settings.Int(JobField::FlattenColor)));
}

bool ApplyColorDepth(Picture& picture, const JobSettings& settings) {
  const int format = settings.Int(JobField::OutputFormat);
  switch (format) {
    case OutputFormat::Bmp:
      switch (settings.Int(JobField::BmpColor)) {
        case BmpColor::BlackAndWhite:
          BlackAndWhite(picture);
          return true;
        case BmpColor::Colors16:
          ReduceTo(picture, 16, 4);
          return true;
        case BmpColor::Colors256:
          ReduceTo(picture, 256, 8);
          return true;
        case BmpColor::TrueColor:
          return TrueColor(picture);
        default:
          return false;
      }
    case OutputFormat::Gif: {
      const int choice = settings.Int(JobField::GIFColor);
      if (choice == GifColor::BlackAndWhite) {
        BlackAndWhite(picture);
        return true;
      }
      // Any other choice, nothing selected included, leaves the picture and its Params as they
      // are.
      if (choice >= GifColor::Colors4 && choice <= GifColor::Colors256) {
        // Item n: 2^n colours with n bits.
        ReduceTo(picture, 1 << choice, choice);
        return true;
      }
      return false;
    }
    case OutputFormat::Pcx:
    case OutputFormat::Tga:
      // PCX and TGA share the palette list's items, so one switch reads whichever field the format
      // uses.
      switch (settings.Int(format == OutputFormat::Pcx ? JobField::PCXColor : JobField::TGAColor)) {
        case PaletteColor::Colors256:
          ReduceTo(picture, 256, 8);
          return true;
        case PaletteColor::TrueColor:
          return TrueColor(picture);
        default:
          return false;
      }
    default:
      return false;
  }
}

void SetEncoderOptions(Picture& picture, int targetFileType, const JobSettings& settings) {
  switch (targetFileType) {
    case PictureFileType::Tiff: {
      // The list's kinds are the library's codes, but for PackBits.
      const int kind = settings.Int(JobField::TIFFComp);
      // Kinds in this range are stored as they are. PackBits is mapped to the library's own code.
      // Any other value keeps the compression already in Params.
      if (kind >= TiffCompressionChoice::Uncompressed && kind <= TiffCompressionChoice::Lzw)
        picture.Params.TiffCompressionKind = kind;
      if (kind == TiffCompressionChoice::PackBits)
        picture.Params.TiffCompressionKind = TiffCompression::PackBits;
      break;
    }
    case PictureFileType::Png: {
      const int level = settings.Int(JobField::PNGComp);
      if (level != kNoChoice) picture.Params.PngLevel = level;
      break;
    }
    case PictureFileType::WebP: {
      const int quality = QualityOf(settings, JobField::WebPQuality);
      if (quality > 0) picture.Params.WebpQuality = quality;
      // The lossless flag is always written, on or off, while an unselected quality keeps the old
      // value.
      picture.Params.WebpLossless = settings.On(JobField::WebPLossless);
      break;
    }
    case PictureFileType::Avif: {
      const int quality = QualityOf(settings, JobField::AVIFQuality);
      if (quality > 0) picture.Params.AvifQuality = quality;
      const int speed = settings.Int(JobField::AVIFSpeed);
      if (speed != kNoChoice) picture.Params.AvifSpeed = speed;
      break;
    }
    case PictureFileType::JpegXl: {
      const int quality = QualityOf(settings, JobField::JXLQuality);
      if (quality > 0) picture.Params.JxlQuality = quality;
      picture.Params.JxlLossless = settings.On(JobField::JXLLossless);
      const int effort = settings.ChoiceText(JobField::JXLEffort).toInt();
      if (effort > 0) picture.Params.JxlEffort = effort;
      break;
    }
    case PictureFileType::Jpeg: {
      const QString text = settings.ChoiceText(JobField::JPEGQuality);
      bool ok = false;
      // Unlike the other formats, JPEG has no fallback. An unparsable text, as with nothing
      // selected, throws instead of keeping the picture's quality.
      const int quality = text.toInt(&ok);
      if (!ok) throw JobError(QStringLiteral("'%1' is not a valid integer value").arg(text));
      picture.Params.JpegQuality = quality;
      break;
    }
    default:
      break;
  }
}
