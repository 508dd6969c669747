// WebP through libwebp: still pictures (lossy or lossless, with or without alpha) and the first
// frame of an animation, as it is shown (composed on the canvas), with the EXIF, XMP and ICC
// chunks and the animation's frame count. A still picture is decoded incrementally, so that a
// file cut short or damaged gives the rows before the damage. EXIF orientation is applied as for
// JPEG. Writing is WebpWrite.cpp.

#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "imaging/Damage.h"
#include "imaging/ExifPayload.h"
#include "imaging/Orientation.h"
#include "imaging/PictureError.h"
#include "imaging/PictureLimits.h"
#include "imaging/codecs/BgraRows.h"
#include "imaging/codecs/Codecs.h"
#include "imaging/codecs/WebpWrite.h"

namespace {

const QString kDescription = QStringLiteral("WebP image");

[[noreturn]] void Fail(const QString& why) {
  throw PictureError(QStringLiteral("Cannot read the WebP picture: %1").arg(why));
}

// Whether the file is shorter than its RIFF header says. libwebp asks for more data both when
// the file is cut short and when overwritten bytes make a size in the picture data point past
// its end; only the first is a file that ends early. A stream without the RIFF header cannot
// say, and is taken as cut short.
bool CutShort(ByteView data) {
  if (data.size() < 12 || std::memcmp(data.data(), "RIFF", 4) != 0) return true;
  const std::uint64_t riffSize = std::uint64_t(data[4]) | std::uint64_t(data[5]) << 8 |
                                 std::uint64_t(data[6]) << 16 | std::uint64_t(data[7]) << 24;
  return data.size() < riffSize + 8;
}

// libwebp's status in words; data tells a file cut short from damaged data.
QString StatusText(VP8StatusCode status, ByteView data) {
  switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY:
      return QStringLiteral("not enough memory");
    case VP8_STATUS_NOT_ENOUGH_DATA:
    case VP8_STATUS_SUSPENDED:
      return CutShort(data) ? QStringLiteral("the file ends early")
                            : QStringLiteral("the data is damaged");
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      return QStringLiteral("the file uses a feature this reader does not know");
    default:
      return QStringLiteral("the data is damaged");
  }
}

WebPBitstreamFeatures FeaturesOf(ByteView data) {
  WebPBitstreamFeatures features;
  const VP8StatusCode status = WebPGetFeatures(data.data(), data.size(), &features);
  if (status != VP8_STATUS_OK) Fail(StatusText(status, data));
  if (features.width <= 0 || features.height <= 0) Fail(QStringLiteral("the picture has no size"));
  return features;
}

// The frames of an animation, which the demuxer has counted while walking the chunk headers.
FrameCount FramesOf(const WebPDemuxer* demux) {
  if (!(WebPDemuxGetI(demux, WEBP_FF_FORMAT_FLAGS) & ANIMATION_FLAG)) return {};
  return {int(std::clamp<std::uint32_t>(WebPDemuxGetI(demux, WEBP_FF_FRAME_COUNT), 1, INT32_MAX)),
          false};
}

// The EXIF, XMP and ICC chunks and the frame count of an animation, read by walking the chunk
// headers (no pixel is decoded). A file cut short gives the chunks and frames before the cut.
void ReadChunks(ByteView data, PictureParams& params) {
  const WebPData webp = {data.data(), data.size()};
  WebPDemuxState state;
  WebPDemuxer* demux = WebPDemuxPartial(&webp, &state);
  if (!demux) return;
  params.Frames = FramesOf(demux);
  WebPChunkIterator chunk;
  if (WebPDemuxGetChunk(demux, "EXIF", 1, &chunk)) {
    params.Exif = TiffExifFromPayload(chunk.chunk.bytes, chunk.chunk.size, ExifFraming::Bare);
    WebPDemuxReleaseChunkIterator(&chunk);
  }
  if (WebPDemuxGetChunk(demux, "XMP ", 1, &chunk)) {
    params.Xmp =
        QByteArray(reinterpret_cast<const char*>(chunk.chunk.bytes), qsizetype(chunk.chunk.size));
    WebPDemuxReleaseChunkIterator(&chunk);
  }
  if (WebPDemuxGetChunk(demux, "ICCP", 1, &chunk)) {
    params.IccProfile =
        QByteArray(reinterpret_cast<const char*>(chunk.chunk.bytes), qsizetype(chunk.chunk.size));
    WebPDemuxReleaseChunkIterator(&chunk);
  }
  WebPDemuxDelete(demux);
}

bool AnyTransparent(const QImage& alpha) {
  for (int y = 0; y < alpha.height(); ++y) {
    const uchar* a = alpha.constScanLine(y);
    for (int x = 0; x < alpha.width(); ++x)
      if (a[x] != 255) return true;
  }
  return false;
}

// The first frame of an animation as it is shown: composed on the canvas.
Picture ReadFirstFrame(ByteView data) {
  const WebPData webp = {data.data(), data.size()};
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) Fail(QStringLiteral("the library is too old"));
  options.color_mode = MODE_BGRA;
  options.use_threads = 0;
  WebPAnimDecoder* decoder = WebPAnimDecoderNew(&webp, &options);
  if (!decoder) Fail(QStringLiteral("the animation is damaged"));
  WebPAnimInfo info;
  std::uint8_t* canvas = nullptr;
  int timestamp = 0;
  Picture picture;
  try {
    if (!WebPAnimDecoderGetInfo(decoder, &info)) Fail(QStringLiteral("the animation is damaged"));
    CheckPictureSize(info.canvas_width, info.canvas_height);
    if (!WebPAnimDecoderGetNext(decoder, &canvas, &timestamp) || !canvas)
      Fail(QStringLiteral("the first frame is damaged"));
    const int width = int(info.canvas_width), height = int(info.canvas_height);
    picture.Image = NewPictureImage(width, height);
    picture.Alpha = NewPictureImage(width, height, QImage::Format_Grayscale8);
    SplitBgra(canvas, std::size_t(width) * 4, picture);
  } catch (...) {
    WebPAnimDecoderDelete(decoder);
    throw;
  }
  WebPAnimDecoderDelete(decoder);
  if (!AnyTransparent(picture.Alpha)) picture.Alpha = QImage();
  return picture;
}

// A still picture, decoded incrementally: as many rows as the data holds.
Picture ReadStill(ByteView data, const WebPBitstreamFeatures& features) {
  const int width = features.width, height = features.height;
  CheckPictureSize(width, height);
  Picture picture;
  picture.Image = NewPictureImage(width, height);
  const bool alpha = features.has_alpha != 0;
  std::vector<std::uint8_t> bgra;  // blue, green, red, alpha bytes, split below
  if (alpha) {
    bgra.assign(std::size_t(width) * std::size_t(height) * 4, 0);
    picture.Alpha = NewPictureImage(width, height, QImage::Format_Grayscale8);
  }
  const std::size_t stride =
      alpha ? std::size_t(width) * 4 : std::size_t(picture.Image.bytesPerLine());
  std::uint8_t* rows0 = alpha ? bgra.data() : picture.Image.bits();

  WebPDecBuffer output;
  WebPInitDecBuffer(&output);
  output.colorspace = alpha ? MODE_BGRA : MODE_BGR;
  output.is_external_memory = 1;
  output.u.RGBA.rgba = rows0;
  output.u.RGBA.stride = int(stride);
  output.u.RGBA.size = stride * std::size_t(height);
  WebPIDecoder* decoder = WebPINewDecoder(&output);
  if (!decoder) Fail(QStringLiteral("not enough memory"));
  const VP8StatusCode status = WebPIUpdate(decoder, data.data(), data.size());
  int rows = 0;
  if (status != VP8_STATUS_OK) {
    int w = 0, h = 0, stride = 0;
    if (!WebPIDecGetRGB(decoder, &rows, &w, &h, &stride)) rows = 0;
    rows = std::clamp(rows, 0, height);
  } else {
    rows = height;
  }
  WebPIDelete(decoder);
  WebPFreeDecBuffer(&output);  // external memory: frees nothing of ours
  if (rows == 0) Fail(StatusText(status, data));
  if (rows < height) {
    // What could not be decoded is black, and transparent where there is alpha.
    std::memset(rows0 + std::size_t(rows) * stride, 0, std::size_t(height - rows) * stride);
    const bool endsEarly =
        (status == VP8_STATUS_SUSPENDED || status == VP8_STATUS_NOT_ENOUGH_DATA) && CutShort(data);
    picture.Params.Damage =
        endsEarly ? EndsEarlyDamage(height - rows, height) : CorruptDamage(height - rows, height);
  }
  if (alpha) SplitBgra(bgra.data(), stride, picture);
  return picture;
}

class WebpCodec final : public Codec {
 public:
  int FileType() const override { return PictureFileType::WebP; }
  QString Description() const override { return kDescription; }
  QStringList Extensions() const override { return {QStringLiteral("webp")}; }

  bool MatchesSignature(ByteView head) const override {
    return head.size() >= 12 && std::memcmp(head.data(), "RIFF", 4) == 0 &&
           std::memcmp(head.data() + 8, "WEBP", 4) == 0;
  }

  HeaderFacts ReadHeader(ByteView data) const override {
    const WebPBitstreamFeatures features = FeaturesOf(data);
    PictureParams chunks;
    ReadChunks(data, chunks);
    const QSize upright =
        UprightSize(QSize(features.width, features.height), ExifOrientation(chunks.Exif));
    HeaderFacts facts = FactsOf(upright, features.has_alpha);
    facts.Frames = chunks.Frames;
    return facts;
  }

  bool HoldsFrames() const override { return true; }  // an animation
  FrameCount CountFrames(ByteView data) const override {
    const WebPData webp = {data.data(), data.size()};
    WebPDemuxState state;
    WebPDemuxer* demux = WebPDemuxPartial(&webp, &state);
    if (!demux) return {};
    const FrameCount frames = FramesOf(demux);
    WebPDemuxDelete(demux);
    return frames;
  }

  // libwebp decodes 32-bit pixels, which are then split into the picture and its alpha plane.
  qint64 ReadMemoryEstimate(ByteView, const HeaderFacts& facts, const ReadOptions&) const override {
    return PictureBytes(facts.Width, facts.Height, true) + 4 * qint64(facts.Width) * facts.Height;
  }

  Picture Read(ByteView data, const ReadOptions&) const override {
    const WebPBitstreamFeatures features = FeaturesOf(data);
    Picture picture = features.has_animation ? ReadFirstFrame(data) : ReadStill(data, features);
    PictureParams& params = picture.Params;
    params.Facts() = FactsOf(picture.Image.size(), picture.HasAlpha());
    params.WebpLossless = features.format == 2;
    ReadChunks(data, params);
    OrientUpright(picture, ExifOrientation(params.Exif));
    return picture;
  }

  bool CanWrite() const override { return true; }
  // libwebp's own picture (32-bit pixels and the YUV planes), its analysis and the coded
  // bytes: measured on noise at quality 100, the most it takes.
  qint64 WriteMemoryEstimate(int width, int height, bool alpha) const override {
    return qint64(width) * height * (alpha ? 60 : 36) + (4 << 20);
  }
  bool CarriesIccProfile() const override { return true; }
  bool CarriesMetadata() const override { return true; }
  void Write(const Picture& picture, QIODevice& out) const override { WriteWebp(picture, out); }

 private:
  // Always 8-bit samples; WebP stores no resolution.
  HeaderFacts FactsOf(QSize size, bool alpha) const {
    return {.FileType = FileType(),
            .FormatDescription = kDescription,
            .Width = size.width(),
            .Height = size.height(),
            .BitsPerSample = 8,
            .SamplesPerPixel = alpha ? 4 : 3,
            .DpiX = kDefaultDpi,
            .DpiY = kDefaultDpi,
            .Frames = {}};
  }
};

}  // namespace

std::unique_ptr<Codec> MakeWebpCodec() { return std::make_unique<WebpCodec>(); }
