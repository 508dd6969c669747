/*
 * Maps an output format index to its extension, temporary file name and file type, and turns the
 * job settings into changes to a Picture before it is encoded. The changes are flattening
 * transparency onto a colour for formats that cannot keep it, reducing colour depth for BMP, GIF,
 * PCX and TGA, and setting each encoder's compression or quality parameters. These functions
 * change the Picture's Image and Params in place. The write functions only read the Picture: they
 * pick an encoder from the path's extension or from the requested file type, encode to bytes and
 * hand those to WriteFileReplacing.
 */
#include "processing/OutputFormats.h"

#include <QFileInfo>

#include "imaging/CodecRegistry.h"
#include "imaging/ColorReduce.h"
#include "imaging/Dither.h"
#include "imaging/Flatten.h"
#include "imaging/PictureError.h"
#include "imaging/PictureIO.h"
#include "texteffects/TextCanvas.h"
#include "util/Errors.h"
#include "util/FileWrite.h"

namespace {

// One row per output format: the extension with its dot, the temporary file's name inside a
// folder, and the PictureFileType code.
struct FormatEntry {
  const char* Extension;
  const char* TempName;
  int FileType;
};

// In the order of OutputFormat::Jpg ... Avif.
constexpr FormatEntry kFormats[] = {
    {".jpg", "Temp.jpg", PictureFileType::Jpeg},  {".bmp", "Temp.bmp", PictureFileType::Bmp},
    {".png", "Temp.png", PictureFileType::Png},   {".tif", "Temp.tif", PictureFileType::Tiff},
    {".gif", "Temp.gif", PictureFileType::Gif},   {".pcx", "Temp.pcx", PictureFileType::Pcx},
    {".tga", "Temp.tga", PictureFileType::Tga},   {".webp", "Temp.webp", PictureFileType::WebP},
    {".avif", "Temp.avif", PictureFileType::Avif}};
// Keeps the table in step with the OutputFormat indices, so a format added without a row fails to
// compile.
static_assert(std::size(kFormats) == OutputFormat::Count);

// An index outside the table falls back to the first row, so -1 or OutputFormat::Count yields
// ".jpg" instead of reading past the array.
const FormatEntry& FormatOf(int index) {
  return index >= 0 && index < static_cast<int>(std::size(kFormats)) ? kFormats[index]
                                                                     : kFormats[0];
}

// Reduces the image to at most colors colours and records a one-sample depth of bits, for example
// 16 colours at 4 bits.
void ReduceTo(Picture& picture, int colors, int bits) {
  picture.Image = ReduceColors(picture.Image, colors);
  picture.Params.BitsPerSample = bits;
  picture.Params.SamplesPerPixel = 1;
}

// Dithers to two tones and records the result as one sample of 1 bit.
void BlackAndWhite(Picture& picture) {
  picture.Image = DitherToBlackAndWhite(picture.Image);
  picture.Params.BitsPerSample = 1;
  picture.Params.SamplesPerPixel = 1;
}

// "True Color": only a 1-bit picture is converted; every picture is then written as 8 x 3.
bool TrueColor(Picture& picture) {
  bool changed = false;
  const QImage::Format format = picture.Image.format();
  if (format == QImage::Format_Mono || format == QImage::Format_MonoLSB) {
    picture.Image = MonoToBgr(picture.Image);
    changed = true;
  }
  // The depth is set even when the pixels were left alone; the return value reports only whether
  // the image was rewritten.
  picture.Params.BitsPerSample = 8;
  picture.Params.SamplesPerPixel = 3;
  return changed;
}

// The quality a quality list shows (its item's text); 0 when nothing is selected.
int QualityOf(const JobSettings& settings, JobField field) {
  // toInt gives 0 for empty or non-numeric text, and callers take 0 to mean the preset quality
  // stays.
  return settings.ChoiceText(field).toInt();
}

}  // namespace

QString OutputExtension(int formatIndex) {
  return QString::fromLatin1(FormatOf(formatIndex).Extension);
}

int OutputFileType(int formatIndex) { return FormatOf(formatIndex).FileType; }

QString TempPicturePath(const QString& folder, int formatIndex) {
  return folder + QString::fromLatin1(FormatOf(formatIndex).TempName);
}

QString ChangeExtension(const QString& name, const QString& extension) {
  const qsizetype separator =
      std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  // A dot counts only after the last slash or backslash, so "dir.v2/file" becomes
  // "dir.v2/file.png". In "a.b.jpg" only the last dot is cut, which gives "a.b.png".
  if (dot <= separator) return name + extension;
  return name.left(dot) + extension;
}

QString SafeFileName(const QString& name) {
  QString safe = name;
  for (QChar& c : safe) {
    const char16_t u = c.unicode();
    // Slashes, backslashes and control characters become underscores. On Windows, the characters
    // that system reserves in names do too.
    if (u == u'/' || u == u'\\' || u < 0x20) c = QLatin1Char('_');
#ifdef Q_OS_WIN
    if (u == u':' || u == u'*' || u == u'?' || u == u'"' || u == u'<' || u == u'>' || u == u'|')
      c = QLatin1Char('_');
#endif
  }
  // "." and ".." would name folders rather than files, so they become "_" and "__".
  if (safe == QStringLiteral(".") || safe == QStringLiteral("..")) safe.fill(QLatin1Char('_'));
  return safe;
}

// Only the types listed here count as keeping an alpha channel. Any other type, such as JPEG, BMP
// or PCX, gives false.
bool OutputKeepsTransparency(int fileType) {
  switch (fileType) {
    case PictureFileType::Png:
    case PictureFileType::Tiff:
    case PictureFileType::Tga:
    case PictureFileType::Gif:
    case PictureFileType::WebP:
    case PictureFileType::Avif:
      return true;
    default:
      return false;
  }
}

void FlattenForOutput(Picture& picture, int targetFileType, const JobSettings& settings) {
  // A picture without alpha, or one bound for a format that keeps it, is left untouched. Otherwise
  // it is composited onto the FlattenColor setting.
  if (!picture.HasAlpha() || OutputKeepsTransparency(targetFileType)) return;
  FlattenOnto(picture, ColorToRgb(settings.Int(JobField::FlattenColor)));
}

// Returns whether the pixels were changed. A choice outside the known values leaves the picture as
// it is and returns false.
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
      if (choice >= GifColor::Colors4 && choice <= GifColor::Colors256) {
        // Item n: 2^n colours with n bits.
        ReduceTo(picture, 1 << choice, choice);
        return true;
      }
      return false;
    }
    case OutputFormat::Pcx:
    case OutputFormat::Tga:
      // PCX and TGA use the same palette choice values, but each reads its own settings field.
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
      // Choices that are library codes are copied as they are. A choice outside that range, other
      // than PackBits, keeps the preset compression.
      if (kind >= TiffCompressionChoice::Uncompressed && kind <= TiffCompressionChoice::Lzw)
        picture.Params.TiffCompressionKind = kind;
      if (kind == TiffCompressionChoice::PackBits)
        picture.Params.TiffCompressionKind = TiffCompression::PackBits;
      break;
    }
    case PictureFileType::Png: {
      const int level = settings.Int(JobField::PNGComp);
      // With nothing selected, the PNG level keeps its previous value.
      if (level != kNoChoice) picture.Params.PngLevel = level;
      break;
    }
    case PictureFileType::WebP: {
      const int quality = QualityOf(settings, JobField::WebPQuality);
      // A quality of 0 keeps the preset. The lossless flag is always taken from the setting.
      if (quality > 0) picture.Params.WebpQuality = quality;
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
    case PictureFileType::Jpeg: {
      const QString text = settings.ChoiceText(JobField::JPEGQuality);
      bool ok = false;
      const int quality = text.toInt(&ok);
      // Unlike the other formats, JPEG has no fallback: empty or non-numeric quality text ends
      // with a JobError that quotes the text.
      if (!ok) throw JobError(QStringLiteral("'%1' is not a valid integer value").arg(text));
      picture.Params.JpegQuality = quality;
      break;
    }
    default:
      break;
  }
}

namespace {

// Whether the path's extension chooses the encoder: no file type is given, or the extension
// names that very file type.
bool ExtensionChoosesFormat(const QString& path, int fileType) {
  // For example, "out.png" with Png takes the extension route, while "out.dat" with Png is encoded
  // by the file type.
  if (fileType == PictureFileType::Unknown) return true;
  const Codec* byExtension = CodecRegistry::Instance().ForExtension(QFileInfo(path).suffix());
  return byExtension && byExtension->FileType() == fileType;
}

}  // namespace

void WriteOutputPicture(const Picture& picture, const QString& path, int fileType) {
  // The extension route writes through WritePicture. Otherwise the bytes are encoded for the
  // requested type and then written.
  if (ExtensionChoosesFormat(path, fileType))
    WritePicture(picture, path);
  else
    WriteEncodedPicture(EncodeOutputPicture(picture, path, fileType), path);
}

QByteArray EncodeOutputPicture(const Picture& picture, const QString& path, int fileType) {
  const CodecRegistry& registry = CodecRegistry::Instance();
  if (ExtensionChoosesFormat(path, fileType)) {
    const QString suffix = QFileInfo(path).suffix();
    const Codec* byExtension = registry.ForExtension(suffix);
    // The suffix must name a codec that can write, or the error names both the path and the
    // suffix.
    if (!byExtension || !byExtension->CanWrite())
      throw PictureError(UnwritableExtensionText(path, suffix));
    return EncodePicture(picture, *byExtension);
  }
  const Codec* codec = registry.ForFileType(fileType);
  if (!codec || !codec->CanWrite())
    throw PictureError(QStringLiteral("Cannot write %1: the format cannot be written.").arg(path));
  return EncodePicture(picture, *codec);
}

void WriteEncodedPicture(const QByteArray& bytes, const QString& path) {
  // An empty encoding is refused before WriteFileReplacing is called, so nothing is written to
  // path.
  if (bytes.isEmpty())
    throw PictureError(QStringLiteral("Cannot write %1: nothing was written.").arg(path));
  WriteFileReplacing(path, bytes);
}
