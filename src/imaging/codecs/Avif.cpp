// AVIF through libavif: reading here (dav1d or libaom decoding the AV1 picture, libavif's own
// YUV-to-RGB conversion with its bilinear chroma upsampling and rounding of 10- and 12-bit
// samples), writing in AvifWrite.cpp.
//
// libavif reports the container's transformations and leaves them to the caller: the
// clean-aperture crop is applied first, then rotation and mirroring, which together are an
// EXIF-style orientation handed to OrientUpright. As for HEIC, an EXIF Orientation in the file
// is never applied on top, only marked upright.

#include <avif/avif.h>

#include <QThread>
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/CicpProfile.h"
#include "imaging/ExifPayload.h"
#include "imaging/Orientation.h"
#include "imaging/PictureError.h"
#include "imaging/PictureLimits.h"
#include "imaging/codecs/AvifWrite.h"
#include "imaging/codecs/BgraRows.h"
#include "imaging/codecs/Codecs.h"
#include "imaging/codecs/HeifBrands.h"

namespace {

const QString kDescription = QStringLiteral("AVIF image");

[[noreturn]] void Fail(const QString& why) {
  throw PictureError(QStringLiteral("Cannot read the AVIF picture: %1").arg(why));
}

QString ResultText(avifResult result) {
  switch (result) {
    case AVIF_RESULT_OUT_OF_MEMORY:
      return QStringLiteral("not enough memory");
    case AVIF_RESULT_TRUNCATED_DATA:
      return QStringLiteral("the file ends early");
    default:
      return QString::fromUtf8(avifResultToString(result));
  }
}

// A parsed file, its decoder released when it goes. The file's bytes must outlive it.
class AvifFile {
 public:
  explicit AvifFile(ByteView data) {
    if (!Decoder) Fail(QStringLiteral("not enough memory"));
    // libaom rather than dav1d: dav1d writes its complaints about a damaged stream to standard
    // error, which a library must not do.
    Decoder->codecChoice = AVIF_CODEC_CHOICE_AOM;
    Decoder->maxThreads = std::max(1, QThread::idealThreadCount());
    // Refused while the boxes are read, before a byte of the picture is decoded.
    Decoder->imageDimensionLimit = kMaxPictureSide;
    // (libavif refuses limits above its own default, 16384 x 16384 pixels.)
    Decoder->imageSizeLimit =
        std::uint32_t(std::min<long long>(kMaxPicturePixels, AVIF_DEFAULT_IMAGE_SIZE_LIMIT));
    Decoder->strictFlags = AVIF_STRICT_DISABLED;  // files from lax writers are read as others do
    Check(avifDecoderSetIOMemory(Decoder.get(), data.data(), data.size()));
    Check(avifDecoderParse(Decoder.get()));
    if (Decoder->image->width == 0 || Decoder->image->height == 0)
      Fail(QStringLiteral("the picture has no size"));
  }

  avifDecoder* operator->() const { return Decoder.get(); }
  avifDecoder* get() const { return Decoder.get(); }

  static void Check(avifResult result) {
    if (result != AVIF_RESULT_OK) Fail(ResultText(result));
  }

 private:
  // Frees itself, also when the constructor throws half way.
  struct DecoderDestroy {
    void operator()(avifDecoder* d) const { avifDecoderDestroy(d); }
  };
  std::unique_ptr<avifDecoder, DecoderDestroy> Decoder{avifDecoderCreate()};
};

// The clean aperture of a w x h picture as a rectangle, when it is one of whole pixels inside
// the picture; the whole picture otherwise (a crop that cannot be made is not made).
QRect CleanAperture(const avifImage& image) {
  const QRect whole(0, 0, int(image.width), int(image.height));
  if (!(image.transformFlags & AVIF_TRANSFORM_CLAP)) return whole;
  const avifCleanApertureBox& c = image.clap;
  if (c.widthD == 0 || c.heightD == 0 || c.horizOffD == 0 || c.vertOffD == 0) return whole;
  if (c.widthN % c.widthD != 0 || c.heightN % c.heightD != 0) return whole;
  const long long w = c.widthN / c.widthD, h = c.heightN / c.heightD;
  // The aperture's centre lies offset from the picture's: its left edge, doubled, is
  // 2 x offset + picture width - aperture width (the offsets are signed).
  const auto edge2 = [](std::uint32_t offN, std::uint32_t offD, long long whole, long long part,
                        long long* edge) {
    const long long twice = 2LL * std::int32_t(offN);
    if (twice % std::int64_t(offD) != 0) return false;
    const long long doubled = twice / std::int64_t(offD) + whole - part;
    if (doubled < 0 || doubled % 2 != 0) return false;
    *edge = doubled / 2;
    return *edge + part <= whole;
  };
  long long x = 0, y = 0;
  if (w <= 0 || h <= 0 || !edge2(c.horizOffN, c.horizOffD, image.width, w, &x) ||
      !edge2(c.vertOffN, c.vertOffD, image.height, h, &y))
    return whole;
  return QRect(int(x), int(y), int(w), int(h));
}

// The EXIF-style orientation (see Orientation.h) of a rotation by angle quarters anticlockwise
// followed by a mirroring (mode 0 top to bottom, 1 left to right, -1 none).
int OrientationOf(const avifImage& image) {
  const int angle = (image.transformFlags & AVIF_TRANSFORM_IROT) ? image.irot.angle & 3 : 0;
  const int mirror = (image.transformFlags & AVIF_TRANSFORM_IMIR) ? image.imir.mode & 1 : -1;
  static constexpr int kTable[4][3] = {{1, 4, 2}, {8, 5, 7}, {3, 2, 4}, {6, 7, 5}};
  return kTable[angle][mirror + 1];
}

// The facts of a picture of the given size (AVIF stores no resolution).
HeaderFacts FactsOf(QSize size, int bitsPerSample, bool alpha) {
  return {.FileType = PictureFileType::Avif,
          .FormatDescription = kDescription,
          .Width = size.width(),
          .Height = size.height(),
          .BitsPerSample = bitsPerSample,
          .SamplesPerPixel = alpha ? 4 : 3,
          .DpiX = kDefaultDpi,
          .DpiY = kDefaultDpi,
          .Frames = {}};
}

// The pictures of an image sequence, which the parse has counted from its sample table (a
// still picture is one).
FrameCount FramesOf(const AvifFile& file) { return {std::max(1, file->imageCount), false}; }

void ReadMetadata(const avifImage& image, PictureParams& params) {
  if (image.exif.size > 0)
    params.Exif = TiffExifFromPayload(image.exif.data, image.exif.size, ExifFraming::OffsetField);
  if (image.xmp.size > 0)
    params.Xmp =
        QByteArray(reinterpret_cast<const char*>(image.xmp.data), qsizetype(image.xmp.size));
  if (image.icc.size > 0)
    params.IccProfile =
        QByteArray(reinterpret_cast<const char*>(image.icc.data), qsizetype(image.icc.size));
  else
    params.IccProfile =
        IccProfileForCicp(int(image.colorPrimaries), int(image.transferCharacteristics));
}

class AvifCodec final : public Codec {
 public:
  int FileType() const override { return PictureFileType::Avif; }
  QString Description() const override { return kDescription; }
  QStringList Extensions() const override { return {QStringLiteral("avif")}; }
  bool MatchesSignature(ByteView head) const override {
    return HeifFamilyOf(head) == HeifFamily::Avif;
  }

  HeaderFacts ReadHeader(ByteView data) const override {
    const AvifFile file(data);
    const avifImage& image = *file->image;
    const QSize upright = UprightSize(CleanAperture(image).size(), OrientationOf(image));
    HeaderFacts facts = FactsOf(upright, int(image.depth), file->alphaPresent);
    facts.Frames = FramesOf(file);
    return facts;
  }

  bool HoldsFrames() const override { return true; }  // an image sequence

  // The AV1 decoder's frames and its threads' buffers, the YUV planes and the picture: measured.
  qint64 ReadMemoryEstimate(ByteView, const HeaderFacts& facts, const ReadOptions&) const override {
    return qint64(facts.Width) * facts.Height * (MayHaveAlpha(facts) ? 72 : 40) + (16 << 20);
  }

  Picture Read(ByteView data, const ReadOptions&) const override {
    const AvifFile file(data);
    CheckPictureSize(file->image->width, file->image->height);
    AvifFile::Check(avifDecoderNextImage(file.get()));
    const avifImage& image = *file->image;
    CheckPictureSize(image.width, image.height);
    const int width = int(image.width), height = int(image.height);
    const bool alpha = image.alphaPlane != nullptr;

    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, &image);
    rgb.depth = 8;
    rgb.format = alpha ? AVIF_RGB_FORMAT_BGRA : AVIF_RGB_FORMAT_BGR;
    Picture picture;
    picture.Image = NewPictureImage(width, height);
    std::vector<std::uint8_t> bgra;
    if (alpha) {
      bgra.resize(std::size_t(width) * std::size_t(height) * 4);
      rgb.pixels = bgra.data();
      rgb.rowBytes = std::uint32_t(width) * 4;
    } else {
      rgb.pixels = picture.Image.bits();
      rgb.rowBytes = std::uint32_t(picture.Image.bytesPerLine());
    }
    AvifFile::Check(avifImageYUVToRGB(&image, &rgb));
    if (alpha) {
      picture.Alpha = NewPictureImage(width, height, QImage::Format_Grayscale8);
      SplitBgra(bgra.data(), rgb.rowBytes, picture);
    }

    const QRect aperture = CleanAperture(image);
    if (aperture.size() != picture.Image.size()) {
      picture.Image = picture.Image.copy(aperture);
      if (alpha) picture.Alpha = picture.Alpha.copy(aperture);
      if (picture.Image.isNull()) Fail(QStringLiteral("not enough memory"));
    }

    picture.Params.Facts() = FactsOf(picture.Image.size(), 8, alpha);  // decoded to 8 bits
    picture.Params.Frames = FramesOf(file);
    ReadMetadata(image, picture.Params);
    OrientUpright(picture, OrientationOf(image));
    return picture;
  }

  bool CanWrite() const override { return true; }
  // The YUV planes and the AV1 encoder's frames and analysis: measured on noise at quality 100.
  qint64 WriteMemoryEstimate(int width, int height, bool) const override {
    return qint64(width) * height * 48 + (16 << 20);
  }
  bool CarriesIccProfile() const override { return true; }
  bool CarriesMetadata() const override { return true; }
  void Write(const Picture& picture, QIODevice& out) const override { WriteAvif(picture, out); }
};

}  // namespace

std::unique_ptr<Codec> MakeAvifCodec() { return std::make_unique<AvifCodec>(); }
