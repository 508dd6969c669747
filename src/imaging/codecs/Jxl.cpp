// JPEG XL through libjxl's decoder (the writer is JxlWrite.cpp): the picture (the first frame of an
// animation, as shown, and the count of the animation's frames), with the orientation of the code
// stream applied by libjxl, samples of more than 8 bits (and floating-point ones) rounded to 8,
// alpha, the Exif and XMP boxes and the colour profile.
//
// Colour: a picture coded in libjxl's own XYB space can be decoded into any colour encoding the
// library can describe; it is asked for the file's original encoding (Display P3, BT.2020, ...)
// where that is such an encoding, else for sRGB. The profile of the decoded samples is kept as
// the picture's ICC profile unless it is sRGB.

#include <jxl/decode.h>
#include <jxl/decode_cxx.h>
#include <jxl/encode.h>  // JxlColorEncodingSetToSRGB
#include <jxl/thread_parallel_runner.h>
#include <jxl/thread_parallel_runner_cxx.h>

#include <QThread>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "imaging/ExifPayload.h"
#include "imaging/Orientation.h"
#include "imaging/PictureError.h"
#include "imaging/PictureLimits.h"
#include "imaging/codecs/Codecs.h"
#include "imaging/codecs/JxlQuiet.h"
#include "imaging/codecs/JxlWrite.h"

namespace {

const QString kDescription = QStringLiteral("JPEG XL image");

// Metadata boxes larger than this are dropped rather than held in memory.
constexpr std::size_t kMaxBoxBytes = std::size_t(16) << 20;

[[noreturn]] void Fail(const QString& why) {
  throw PictureError(QStringLiteral("Cannot read the JPEG XL picture: %1").arg(why));
}

bool IsSrgb(const JxlColorEncoding& e) {
  return (e.color_space == JXL_COLOR_SPACE_RGB || e.color_space == JXL_COLOR_SPACE_GRAY) &&
         e.white_point == JXL_WHITE_POINT_D65 &&
         (e.color_space == JXL_COLOR_SPACE_GRAY || e.primaries == JXL_PRIMARIES_SRGB) &&
         e.transfer_function == JXL_TRANSFER_FUNCTION_SRGB;
}

// The frames of an animation as they are shown (frames that only build up the next one are not
// counted): a decoder subscribed to the frame headers alone walks them to the end of the file,
// decoding no pixel. A still picture, and a file the decoder cannot walk, count as one frame
// (those it reached before a damage count).
FrameCount AnimationFrames(ByteView data) {
  JxlDecoderPtr dec = JxlDecoderMake(nullptr);
  if (!dec ||
      JxlDecoderSubscribeEvents(dec.get(), JXL_DEC_BASIC_INFO | JXL_DEC_FRAME) != JXL_DEC_SUCCESS ||
      JxlDecoderSetInput(dec.get(), data.data(), data.size()) != JXL_DEC_SUCCESS)
    return {};
  // The input is left open, as for the read: a file cut short ends the walk without a complaint
  // printed by the library.
  int frames = 0;
  for (;;) {
    const JxlDecoderStatus status = JxlDecoderProcessInput(dec.get());
    if (status == JXL_DEC_BASIC_INFO) {
      JxlBasicInfo info;
      if (JxlDecoderGetBasicInfo(dec.get(), &info) != JXL_DEC_SUCCESS || !info.have_animation)
        return {};
    } else if (status == JXL_DEC_FRAME) {
      if (frames < INT32_MAX) ++frames;
    } else {
      break;  // the end of the file, or damage
    }
  }
  return {std::max(frames, 1), false};
}

// Collects the content of one metadata box through the decoder's box buffer, growing it while
// the decoder asks for more room.
class BoxCollector {
 public:
  explicit BoxCollector(JxlDecoder* dec) : Dec(dec) {}

  void Start(QByteArray* target) {
    Target = target;
    Buffer.assign(4096, 0);
    Filled = 0;
    JxlDecoderSetBoxBuffer(Dec, Buffer.data(), Buffer.size());
  }

  // JXL_DEC_BOX_NEED_MORE_OUTPUT: a larger buffer, or the box given up when it is too large.
  void Grow() {
    const std::size_t left = JxlDecoderReleaseBoxBuffer(Dec);
    Filled = Buffer.size() - left;
    if (Buffer.size() >= kMaxBoxBytes) {
      Target = nullptr;  // the rest of the box is skipped by the decoder
      return;
    }
    Buffer.resize(Buffer.size() * 2);
    JxlDecoderSetBoxBuffer(Dec, Buffer.data() + Filled, Buffer.size() - Filled);
  }

  // Any other event ends the box being collected.
  void Finish() {
    if (!Target) return;
    const std::size_t left = JxlDecoderReleaseBoxBuffer(Dec);
    const std::size_t size = Buffer.size() - left;
    *Target = QByteArray(reinterpret_cast<const char*>(Buffer.data()), qsizetype(size));
    Target = nullptr;
  }

  bool Collecting() const { return Target != nullptr; }

 private:
  JxlDecoder* Dec;
  QByteArray* Target = nullptr;
  std::vector<std::uint8_t> Buffer;
  std::size_t Filled = 0;
};

// Chooses the colour encoding of the decoded samples and returns their ICC profile (empty for
// sRGB and for grey pictures, whose grey curve an RGB picture cannot carry).
QByteArray ChooseColour(JxlDecoder* dec, const JxlBasicInfo& info) {
  const bool grey = info.num_color_channels == 1;
  if (!info.uses_original_profile) {
    JxlColorEncoding wanted;
    if (JxlDecoderGetColorAsEncodedProfile(dec, nullptr, JXL_COLOR_PROFILE_TARGET_ORIGINAL,
                                           &wanted) != JXL_DEC_SUCCESS)
      JxlColorEncodingSetToSRGB(&wanted, grey ? JXL_TRUE : JXL_FALSE);
    JxlDecoderSetPreferredColorProfile(dec, &wanted);
  }
  if (grey) return {};
  JxlColorEncoding data;
  if (JxlDecoderGetColorAsEncodedProfile(dec, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &data) ==
          JXL_DEC_SUCCESS &&
      IsSrgb(data))
    return {};
  std::size_t size = 0;
  if (JxlDecoderGetICCProfileSize(dec, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &size) !=
          JXL_DEC_SUCCESS ||
      size == 0 || size > kMaxBoxBytes)
    return {};
  QByteArray icc(qsizetype(size), Qt::Uninitialized);
  if (JxlDecoderGetColorAsICCProfile(dec, nullptr, JXL_COLOR_PROFILE_TARGET_DATA,
                                     reinterpret_cast<std::uint8_t*>(icc.data()),
                                     size) != JXL_DEC_SUCCESS)
    return {};
  return icc;
}

// Copies decoded samples (grey or RGB, with or without alpha; 8-bit, or 16-bit native words)
// into the picture.
void CopyPixels(const std::vector<std::uint8_t>& samples, const JxlPixelFormat& format,
                Picture& picture) {
  const int width = picture.Width();
  const int channels = int(format.num_channels);
  const bool wide = format.data_type == JXL_TYPE_UINT16;
  const bool grey = channels <= 2;
  const bool alpha = channels == 2 || channels == 4;
  const std::size_t rowBytes = std::size_t(width) * std::size_t(channels) * (wide ? 2 : 1);
  for (int y = 0; y < picture.Height(); ++y) {
    const std::uint8_t* row = samples.data() + std::size_t(y) * rowBytes;
    uchar* bgr = picture.Image.scanLine(y);
    uchar* a = alpha ? picture.Alpha.scanLine(y) : nullptr;
    for (int x = 0; x < width; ++x, bgr += 3) {
      std::uint8_t v[4];
      for (int c = 0; c < channels; ++c) {
        if (wide) {
          std::uint16_t word;
          std::memcpy(&word, row + 2 * (std::size_t(x) * std::size_t(channels) + std::size_t(c)),
                      2);
          v[c] = std::uint8_t((std::uint32_t(word) * 255 + 32767) / 65535);
        } else {
          v[c] = row[std::size_t(x) * std::size_t(channels) + std::size_t(c)];
        }
      }
      if (grey) {
        bgr[0] = bgr[1] = bgr[2] = v[0];
        if (a) a[x] = v[1];
      } else {
        bgr[0] = v[2];
        bgr[1] = v[1];
        bgr[2] = v[0];
        if (a) a[x] = v[3];
      }
    }
  }
}

class JxlCodec final : public Codec {
 public:
  int FileType() const override { return PictureFileType::JpegXl; }
  QString Description() const override { return kDescription; }
  QStringList Extensions() const override { return {QStringLiteral("jxl")}; }

  bool MatchesSignature(ByteView head) const override {
    const JxlSignature sig = JxlSignatureCheck(head.data(), head.size());
    return sig == JXL_SIG_CODESTREAM || sig == JXL_SIG_CONTAINER;
  }

  HeaderFacts ReadHeader(ByteView data) const override {
    CheckSignature(data);
    QuietLibjxl();
    JxlDecoderPtr dec = JxlDecoderMake(nullptr);
    if (!dec) Fail(QStringLiteral("not enough memory"));
    if (JxlDecoderSubscribeEvents(dec.get(), JXL_DEC_BASIC_INFO) != JXL_DEC_SUCCESS ||
        JxlDecoderSetInput(dec.get(), data.data(), data.size()) != JXL_DEC_SUCCESS)
      Fail(QStringLiteral("the decoder could not start"));
    const JxlBasicInfo info = NextBasicInfo(dec.get());
    // libjxl gives the size of the picture with its orientation applied.
    HeaderFacts facts = FactsOf(int(info.xsize), int(info.ysize), int(info.bits_per_sample),
                                int(info.num_color_channels) + (info.alpha_bits > 0 ? 1 : 0));
    if (info.have_animation) facts.Frames = AnimationFrames(data);
    return facts;
  }

  bool HoldsFrames() const override { return true; }  // an animation

  // libjxl's frame, its interleaved pixels and the picture.
  qint64 ReadMemoryEstimate(ByteView, const HeaderFacts& facts, const ReadOptions&) const override {
    return qint64(facts.Width) * facts.Height * 12 + (16 << 20);
  }

  Picture Read(ByteView data, const ReadOptions&) const override {
    CheckSignature(data);
    QuietLibjxl();
    JxlDecoderPtr dec = JxlDecoderMake(nullptr);
    if (!dec) Fail(QStringLiteral("not enough memory"));
    const int threads = std::max(1, QThread::idealThreadCount());
    JxlThreadParallelRunnerPtr runner = JxlThreadParallelRunnerMake(nullptr, std::size_t(threads));
    if (!runner ||
        JxlDecoderSetParallelRunner(dec.get(), JxlThreadParallelRunner, runner.get()) !=
            JXL_DEC_SUCCESS ||
        JxlDecoderSubscribeEvents(dec.get(), JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING |
                                                 JXL_DEC_FULL_IMAGE | JXL_DEC_BOX) !=
            JXL_DEC_SUCCESS ||
        JxlDecoderSetDecompressBoxes(dec.get(), JXL_TRUE) != JXL_DEC_SUCCESS ||
        JxlDecoderSetUnpremultiplyAlpha(dec.get(), JXL_TRUE) != JXL_DEC_SUCCESS ||
        JxlDecoderSetInput(dec.get(), data.data(), data.size()) != JXL_DEC_SUCCESS)
      Fail(QStringLiteral("the decoder could not start"));
    // The input is left open: libjxl then answers "needs more input" at the end of a file cut
    // short, where with the input closed it would print a complaint.

    Picture picture;
    PictureParams& params = picture.Params;
    JxlBasicInfo info{};
    JxlPixelFormat format{};
    std::vector<std::uint8_t> samples;
    QByteArray exifBox;
    BoxCollector box(dec.get());
    bool haveImage = false;
    for (;;) {
      const JxlDecoderStatus status = JxlDecoderProcessInput(dec.get());
      if (status == JXL_DEC_BOX_NEED_MORE_OUTPUT) {
        box.Grow();
        continue;
      }
      box.Finish();
      if (status == JXL_DEC_SUCCESS) break;
      if (status == JXL_DEC_ERROR) Fail(QStringLiteral("the data is damaged"));
      if (status == JXL_DEC_NEED_MORE_INPUT) {
        if (haveImage) break;  // only metadata after the picture is missing
        Fail(QStringLiteral("the file ends early"));
      }
      if (status == JXL_DEC_BASIC_INFO) {
        if (JxlDecoderGetBasicInfo(dec.get(), &info) != JXL_DEC_SUCCESS)
          Fail(QStringLiteral("the header is damaged"));
        CheckPictureSize(info.xsize, info.ysize);
        if (info.num_color_channels != 1 && info.num_color_channels != 3)
          Fail(QStringLiteral("pictures of %1 colour channels are not supported")
                   .arg(info.num_color_channels));
      } else if (status == JXL_DEC_COLOR_ENCODING) {
        params.IccProfile = ChooseColour(dec.get(), info);
      } else if (status == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
        format.num_channels = info.num_color_channels + (info.alpha_bits > 0 ? 1 : 0);
        format.data_type = info.bits_per_sample > 8 ? JXL_TYPE_UINT16 : JXL_TYPE_UINT8;
        format.endianness = JXL_NATIVE_ENDIAN;
        format.align = 0;
        std::size_t size = 0;
        if (JxlDecoderImageOutBufferSize(dec.get(), &format, &size) != JXL_DEC_SUCCESS)
          Fail(QStringLiteral("the header is damaged"));
        samples.assign(size, 0);
        if (JxlDecoderSetImageOutBuffer(dec.get(), &format, samples.data(), size) !=
            JXL_DEC_SUCCESS)
          Fail(QStringLiteral("the header is damaged"));
      } else if (status == JXL_DEC_FULL_IMAGE) {
        haveImage = true;
        if (info.have_animation) break;  // the first frame only
      } else if (status == JXL_DEC_BOX) {
        JxlBoxType type;
        if (JxlDecoderGetBoxType(dec.get(), type, JXL_TRUE) == JXL_DEC_SUCCESS) {
          if (std::memcmp(type, "Exif", 4) == 0 && exifBox.isEmpty())
            box.Start(&exifBox);
          else if (std::memcmp(type, "xml ", 4) == 0 && params.Xmp.isEmpty())
            box.Start(&params.Xmp);
        }
      }
    }
    if (!haveImage) Fail(QStringLiteral("the file holds no picture"));

    const int width = int(info.xsize), height = int(info.ysize);
    picture.Image = NewPictureImage(width, height);
    if (info.alpha_bits > 0)
      picture.Alpha = NewPictureImage(width, height, QImage::Format_Grayscale8);
    CopyPixels(samples, format, picture);

    params.Facts() = FactsOf(width, height, 8, picture.HasAlpha() ? 4 : 3);  // decoded to 8 bits
    if (info.have_animation) params.Frames = AnimationFrames(data);
    params.Exif = TiffExifFromPayload(reinterpret_cast<const std::uint8_t*>(exifBox.constData()),
                                      std::size_t(exifBox.size()), ExifFraming::OffsetField);
    // libjxl has turned the picture; the EXIF block is made to say so.
    OrientUpright(picture, kUpright);
    return picture;
  }

  bool CanWrite() const override { return true; }
  bool CarriesIccProfile() const override { return true; }
  bool CarriesMetadata() const override { return true; }
  void Write(const Picture& picture, QIODevice& out) const override { WriteJxl(picture, out); }

 private:
  // JPEG XL stores no resolution.
  HeaderFacts FactsOf(int width, int height, int bitsPerSample, int samplesPerPixel) const {
    return {.FileType = FileType(),
            .FormatDescription = kDescription,
            .Width = width,
            .Height = height,
            .BitsPerSample = bitsPerSample,
            .SamplesPerPixel = samplesPerPixel,
            .DpiX = kDefaultDpi,
            .DpiY = kDefaultDpi,
            .Frames = {}};
  }

  // Refuses what is no JPEG XL file before libjxl sees it (it would print why).
  void CheckSignature(ByteView data) const {
    if (!MatchesSignature(data.first(std::min<std::size_t>(data.size(), 16))))
      Fail(QStringLiteral("not a JPEG XL file"));
  }

  // The basic info of a decoder subscribed to it alone.
  static JxlBasicInfo NextBasicInfo(JxlDecoder* dec) {
    const JxlDecoderStatus status = JxlDecoderProcessInput(dec);
    if (status == JXL_DEC_NEED_MORE_INPUT) Fail(QStringLiteral("the file ends early"));
    JxlBasicInfo info;
    if (status != JXL_DEC_BASIC_INFO || JxlDecoderGetBasicInfo(dec, &info) != JXL_DEC_SUCCESS)
      Fail(QStringLiteral("the header is damaged"));
    if (info.xsize == 0 || info.ysize == 0) Fail(QStringLiteral("the picture has no size"));
    return info;
  }
};

}  // namespace

std::unique_ptr<Codec> MakeJxlCodec() { return std::make_unique<JxlCodec>(); }
