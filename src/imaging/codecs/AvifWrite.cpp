// AVIF writing through libavif. The working picture (blue-green-red bytes and an optional alpha
// plane) becomes libavif's RGB image, which libavif converts to YUV (BT.601 matrix, full range,
// as most AVIF writers do) and hands to the AV1 encoder.

#include "imaging/codecs/AvifWrite.h"

#include <avif/avif.h>

#include <QThread>
#include <algorithm>
#include <vector>

#include "imaging/Orientation.h"
#include "imaging/PictureError.h"
#include "imaging/codecs/BgraRows.h"

namespace {

// Turns a failed libavif result into a PictureError carrying libavif's own text for that code;
// being noreturn, every caller that tests r != AVIF_RESULT_OK stops there.
[[noreturn]] void Fail(avifResult result) {
  throw PictureError(QStringLiteral("Cannot write the AVIF picture: %1")
                         .arg(QString::fromUtf8(avifResultToString(result))));
}

// Frees the image on scope exit, so the image is released even when a later step throws.
struct ImageOwner {
  avifImage* Image = nullptr;
  ~ImageOwner() {
    if (Image) avifImageDestroy(Image);
  }
};

struct EncoderOwner {
  avifEncoder* Encoder = avifEncoderCreate();
  ~EncoderOwner() {
    if (Encoder) avifEncoderDestroy(Encoder);
  }
};

// Declared last in WriteAvif, so the encoded bytes are freed first, then the encoder, then the
// image.
struct OutputOwner {
  avifRWData Data = AVIF_DATA_EMPTY;
  ~OutputOwner() { avifRWDataFree(&Data); }
};

// From this quality on, colour is kept at full resolution (4:4:4); below, at half in both
// directions (4:2:0), as photos are usually coded.
constexpr int kFullChromaQuality = 90;

// The quantizer (0 finest .. 63 coarsest) of a quality 1..100, as later libavif versions map
// their quality setting.
int QuantizerOf(int quality) {
  // Worked values: quality 100 gives 0, quality 90 gives (10 x 63 + 50) / 100 = 6, and quality 1
  // gives (99 x 63 + 50) / 100 = 62.
  quality = std::clamp(quality, 0, 100);
  return ((100 - quality) * 63 + 50) / 100;
}

}  // namespace

void WriteAvif(const Picture& picture, QIODevice& out) {
  // Format_BGR888 lets the rows feed libavif's BGR layout directly; a conversion that fails for
  // lack of memory yields a null image, caught below.
  const QImage bgr = picture.Image.format() == QImage::Format_BGR888
                         ? picture.Image
                         : picture.Image.convertToFormat(QImage::Format_BGR888);
  if (bgr.isNull())
    throw PictureError(QStringLiteral("Not enough memory to write the AVIF picture."));
  const int width = bgr.width(), height = bgr.height();
  const PictureParams& params = picture.Params;
  // An alpha plane whose size differs from the image is ignored and the picture is written opaque.
  const bool alpha = picture.HasAlpha() && picture.Alpha.size() == bgr.size();
  const int quality = std::clamp(params.AvifQuality, 1, 100);

  ImageOwner image;
  // Quality 89 gives 4:2:0 and quality 90 gives 4:4:4.
  image.Image = avifImageCreate(
      std::uint32_t(width), std::uint32_t(height), 8,
      quality >= kFullChromaQuality ? AVIF_PIXEL_FORMAT_YUV444 : AVIF_PIXEL_FORMAT_YUV420);
  if (!image.Image)
    throw PictureError(QStringLiteral("Not enough memory to write the AVIF picture."));
  avifImage* img = image.Image;
  img->yuvRange = AVIF_RANGE_FULL;
  img->matrixCoefficients = AVIF_MATRIX_COEFFICIENTS_BT601;
  // With an ICC profile, the colour primaries and transfer are marked unspecified so the profile
  // alone describes the colours.
  if (!params.IccProfile.isEmpty()) {
    img->colorPrimaries = AVIF_COLOR_PRIMARIES_UNSPECIFIED;
    img->transferCharacteristics = AVIF_TRANSFER_CHARACTERISTICS_UNSPECIFIED;
    avifImageSetProfileICC(img,
                           reinterpret_cast<const std::uint8_t*>(params.IccProfile.constData()),
                           std::size_t(params.IccProfile.size()));
  } else {
    img->colorPrimaries = AVIF_COLOR_PRIMARIES_BT709;
    img->transferCharacteristics = AVIF_TRANSFER_CHARACTERISTICS_SRGB;
  }
  if (!params.Exif.isEmpty()) {
    // The picture is upright; libavif would turn a stated orientation into a rotation box.
    QByteArray exif = params.Exif;
    // A copy is marked, so the picture's own params keep their EXIF unchanged.
    MarkExifUpright(exif);
    avifImageSetMetadataExif(img, reinterpret_cast<const std::uint8_t*>(exif.constData()),
                             std::size_t(exif.size()));
  }
  if (!params.Xmp.isEmpty())
    avifImageSetMetadataXMP(img, reinterpret_cast<const std::uint8_t*>(params.Xmp.constData()),
                            std::size_t(params.Xmp.size()));

  avifRGBImage rgb;
  avifRGBImageSetDefaults(&rgb, img);
  rgb.depth = 8;
  std::vector<std::uint8_t> bgra;
  if (alpha) {
    const QImage a = picture.Alpha.format() == QImage::Format_Grayscale8
                         ? picture.Alpha
                         : picture.Alpha.convertToFormat(QImage::Format_Grayscale8);
    // bgra is declared outside this branch because rgb.pixels points into it until
    // avifImageRGBToYUV has read it; the rows are packed, hence width x 4 row bytes.
    bgra = InterleaveBgra(bgr, a);
    rgb.format = AVIF_RGB_FORMAT_BGRA;
    rgb.pixels = bgra.data();
    rgb.rowBytes = std::uint32_t(width) * 4;
  } else {
    rgb.format = AVIF_RGB_FORMAT_BGR;
    rgb.pixels = const_cast<std::uint8_t*>(bgr.constBits());
    // QImage pads rows to four bytes, so the real line length is passed rather than width x 3.
    rgb.rowBytes = std::uint32_t(bgr.bytesPerLine());
  }
  if (const avifResult r = avifImageRGBToYUV(img, &rgb); r != AVIF_RESULT_OK) Fail(r);

  EncoderOwner encoder;
  if (!encoder.Encoder)
    throw PictureError(QStringLiteral("Not enough memory to write the AVIF picture."));
  avifEncoder* enc = encoder.Encoder;
  enc->maxThreads = std::max(1, QThread::idealThreadCount());
  enc->speed = std::clamp(params.AvifSpeed, AVIF_SPEED_SLOWEST, AVIF_SPEED_FASTEST);
  // Equal minimum and maximum pin the encoder to the single quantizer that the quality maps to.
  enc->minQuantizer = enc->maxQuantizer = QuantizerOf(quality);
  enc->minQuantizerAlpha = enc->maxQuantizerAlpha = AVIF_QUANTIZER_LOSSLESS;
  OutputOwner output;
  if (const avifResult r = avifEncoderWrite(enc, img, &output.Data); r != AVIF_RESULT_OK) Fail(r);
  // A short write counts as a failure and reports the device's own error text.
  if (out.write(reinterpret_cast<const char*>(output.Data.data), qint64(output.Data.size)) !=
      qint64(output.Data.size))
    throw PictureError(QStringLiteral("Cannot write the AVIF picture: %1").arg(out.errorString()));
}
