// WebP writing through libwebp's encoder, and its mux library for the metadata chunks.

#include "imaging/codecs/WebpWrite.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <vector>

#include "imaging/Orientation.h"
#include "imaging/PictureError.h"
#include "imaging/codecs/BgraRows.h"

namespace {

[[noreturn]] void Fail(const QString& why) {
  throw PictureError(QStringLiteral("Cannot write the WebP picture: %1").arg(why));
}

QString EncodingErrorText(WebPEncodingError error) {
  switch (error) {
    case VP8_ENC_ERROR_OUT_OF_MEMORY:
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY:
      return QStringLiteral("not enough memory");
    case VP8_ENC_ERROR_BAD_DIMENSION:
      return QStringLiteral("WebP pictures are at most 16383 pixels wide and high");
    case VP8_ENC_ERROR_PARTITION0_OVERFLOW:
    case VP8_ENC_ERROR_PARTITION_OVERFLOW:
      return QStringLiteral("the picture is too large for lossy WebP at this quality");
    case VP8_ENC_ERROR_FILE_TOO_BIG:
      return QStringLiteral("the file would be larger than 4 GB");
    default:
      return QStringLiteral("the encoder failed (code %1)").arg(int(error));
  }
}

struct PictureOwner {
  WebPPicture Pic;
  PictureOwner() { WebPPictureInit(&Pic); }
  ~PictureOwner() { WebPPictureFree(&Pic); }
};

struct WriterOwner {
  WebPMemoryWriter Writer;
  WriterOwner() { WebPMemoryWriterInit(&Writer); }
  ~WriterOwner() { WebPMemoryWriterClear(&Writer); }
};

// The encoded picture with the metadata chunks added; the bitstream itself when there are none.
QByteArray WithMetadata(const std::uint8_t* bytes, std::size_t size, const PictureParams& params) {
  if (params.IccProfile.isEmpty() && params.Exif.isEmpty() && params.Xmp.isEmpty())
    return QByteArray(reinterpret_cast<const char*>(bytes), qsizetype(size));
  const WebPData image = {bytes, size};
  WebPMux* mux = WebPMuxCreate(&image, 0);
  if (!mux) Fail(QStringLiteral("the metadata could not be added"));
  QByteArray exif = params.Exif;
  MarkExifUpright(exif);
  const std::pair<const char*, const QByteArray*> chunks[] = {
      {"ICCP", &params.IccProfile}, {"EXIF", &exif}, {"XMP ", &params.Xmp}};
  bool ok = true;
  for (const auto& [id, data] : chunks) {
    if (data->isEmpty()) continue;
    const WebPData chunk = {reinterpret_cast<const std::uint8_t*>(data->constData()),
                            std::size_t(data->size())};
    ok = ok && WebPMuxSetChunk(mux, id, &chunk, 1) == WEBP_MUX_OK;
  }
  WebPData assembled = {nullptr, 0};
  ok = ok && WebPMuxAssemble(mux, &assembled) == WEBP_MUX_OK;
  WebPMuxDelete(mux);
  QByteArray result;
  if (ok)
    result = QByteArray(reinterpret_cast<const char*>(assembled.bytes), qsizetype(assembled.size));
  WebPDataClear(&assembled);
  if (!ok) Fail(QStringLiteral("the metadata could not be added"));
  return result;
}

}  // namespace

void WriteWebp(const Picture& picture, QIODevice& out) {
  const QImage bgr = picture.Image.format() == QImage::Format_BGR888
                         ? picture.Image
                         : picture.Image.convertToFormat(QImage::Format_BGR888);
  if (bgr.isNull()) Fail(QStringLiteral("not enough memory"));
  const int width = bgr.width(), height = bgr.height();
  if (width > WEBP_MAX_DIMENSION || height > WEBP_MAX_DIMENSION)
    Fail(EncodingErrorText(VP8_ENC_ERROR_BAD_DIMENSION));
  const PictureParams& params = picture.Params;

  WebPConfig config;
  if (!WebPConfigInit(&config)) Fail(QStringLiteral("the library is too old"));
  config.lossless = params.WebpLossless ? 1 : 0;
  // Lossless: quality is the effort spent, cwebp's default; lossy: the quality asked for.
  config.quality = params.WebpLossless ? 75.0f : float(std::clamp(params.WebpQuality, 0, 100));
  config.method = 4;
  // Lossless keeps every pixel, also the colour under a transparent one.
  config.exact = config.lossless;
  config.thread_level = 1;
  if (!WebPValidateConfig(&config)) Fail(QStringLiteral("the options are not valid"));

  PictureOwner owner;
  WebPPicture& pic = owner.Pic;
  pic.width = width;
  pic.height = height;
  pic.use_argb = config.lossless;
  int imported = 0;
  if (picture.HasAlpha() && picture.Alpha.size() == bgr.size()) {
    const QImage a = picture.Alpha.format() == QImage::Format_Grayscale8
                         ? picture.Alpha
                         : picture.Alpha.convertToFormat(QImage::Format_Grayscale8);
    const std::vector<std::uint8_t> bgra = InterleaveBgra(bgr, a);
    imported = WebPPictureImportBGRA(&pic, bgra.data(), width * 4);
  } else {
    imported = WebPPictureImportBGR(&pic, bgr.constBits(), int(bgr.bytesPerLine()));
  }
  if (!imported) Fail(QStringLiteral("not enough memory"));

  WriterOwner writer;
  pic.writer = WebPMemoryWrite;
  pic.custom_ptr = &writer.Writer;
  if (!WebPEncode(&config, &pic)) Fail(EncodingErrorText(pic.error_code));

  const QByteArray bytes = WithMetadata(writer.Writer.mem, writer.Writer.size, params);
  if (out.write(bytes) != bytes.size())
    Fail(out.errorString().isEmpty() ? QStringLiteral("write error") : out.errorString());
}
