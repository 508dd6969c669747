// JPEG XL writing through libjxl's encoder: from the working picture's pixels, or from a JPEG
// file's own coded data (reversible recompression).

#include "imaging/codecs/JxlWrite.h"

#include <jxl/encode.h>
#include <jxl/encode_cxx.h>
#include <jxl/thread_parallel_runner.h>
#include <jxl/thread_parallel_runner_cxx.h>

#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/ColorConversion.h"
#include "imaging/Orientation.h"
#include "imaging/PictureError.h"
#include "imaging/codecs/JxlQuiet.h"

namespace {

// Every failure in this file ends here as a PictureError whose text carries the given reason after
// a fixed prefix.
[[noreturn]] void Fail(const QString& why) {
  throw PictureError(QStringLiteral("Cannot write the JPEG XL picture: %1").arg(why));
}

// Turns the encoder's last recorded error into a reason for Fail; any code not listed gives the
// generic "the encoder failed".
QString ErrorText(JxlEncoder* enc) {
  switch (JxlEncoderGetError(enc)) {
    case JXL_ENC_ERR_OOM:
      return QStringLiteral("not enough memory");
    case JXL_ENC_ERR_JBRD:
      return QStringLiteral("the JPEG data cannot be stored for reconstruction");
    case JXL_ENC_ERR_BAD_INPUT:
      return QStringLiteral("the input is not accepted");
    case JXL_ENC_ERR_NOT_SUPPORTED:
      return QStringLiteral("the input is not supported");
    default:
      return QStringLiteral("the encoder failed");
  }
}

// An encoder with a thread pool of one thread per core.
struct Encoder {
  // Made at member initialisation, before the constructor body runs; a null pointer means the
  // allocation failed, which the constructor turns into a PictureError.
  JxlEncoderPtr Enc = JxlEncoderMake(nullptr);
  JxlThreadParallelRunnerPtr Runner;

  // QuietLibjxl comes first so that the library's diagnostics are discarded before any encoding.
  // The max keeps the pool at one thread or more, whatever idealThreadCount reports.
  Encoder() {
    QuietLibjxl();
    if (!Enc) Fail(QStringLiteral("not enough memory"));
    Runner =
        JxlThreadParallelRunnerMake(nullptr, std::size_t(std::max(1, QThread::idealThreadCount())));
    if (!Runner || JxlEncoderSetParallelRunner(Enc.get(), JxlThreadParallelRunner, Runner.get()) !=
                       JXL_ENC_SUCCESS)
      Fail(QStringLiteral("the encoder could not start"));
  }

  // Turns any status other than success into a PictureError with the encoder's own reason.
  void Check(JxlEncoderStatus status) {
    if (status != JXL_ENC_SUCCESS) Fail(ErrorText(Enc.get()));
  }

  // Settings that start from the encoder's defaults. The effort is clamped, so 12 becomes 9 and 0
  // becomes 1.
  JxlEncoderFrameSettings* Frame(int effort) {
    JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(Enc.get(), nullptr);
    if (!settings) Fail(QStringLiteral("not enough memory"));
    Check(JxlEncoderFrameSettingsSetOption(settings, JXL_ENC_FRAME_SETTING_EFFORT,
                                           std::clamp(effort, 1, 9)));
    return settings;
  }

  // The encoded file, once the input is closed.
  QByteArray Output() {
    // The buffer starts at 64 KiB and doubles while the encoder asks for more room. used is
    // recomputed from next after each call because resize may move the data. For a 100 KiB file,
    // the first call fills 65536 bytes, the buffer grows to 131072, the second call finishes, and
    // the tail is cut off.
    QByteArray out(qsizetype(1) << 16, Qt::Uninitialized);
    std::size_t used = 0;
    for (;;) {
      auto* next = reinterpret_cast<std::uint8_t*>(out.data()) + used;
      std::size_t left = std::size_t(out.size()) - used;
      const JxlEncoderStatus status = JxlEncoderProcessOutput(Enc.get(), &next, &left);
      used = std::size_t(next - reinterpret_cast<std::uint8_t*>(out.data()));
      if (status == JXL_ENC_SUCCESS) break;
      if (status != JXL_ENC_NEED_MORE_OUTPUT) Fail(ErrorText(Enc.get()));
      out.resize(out.size() * 2);
    }
    out.resize(qsizetype(used));
    return out;
  }
};

// Expects three bytes per pixel (BGR888). A picture with no pixels counts as grey.
bool IsGreyImage(const QImage& bgr) {
  for (int y = 0; y < bgr.height(); ++y) {
    const uchar* p = bgr.constScanLine(y);
    for (int x = 0; x < bgr.width(); ++x, p += 3)
      if (p[0] != p[1] || p[1] != p[2]) return false;
  }
  return true;
}

}  // namespace

// Worked values: quality 90 gives 0.1 + 10 x 0.09 = 1.0. Quality 30 gives 6.4 from both branches,
// so the curve is continuous. Quality 1 gives about 23.9, and anything above 100 gives 0.
float JxlDistanceOfQuality(int quality) {
  const float q = float(std::min(quality, 100));
  if (q >= 100) return 0.0f;
  if (q >= 30) return 0.1f + (100 - q) * 0.09f;
  return 53.0f / 3000.0f * q * q - 23.0f / 20.0f * q + 25.0f;
}

void WriteJxl(const Picture& picture, QIODevice& out) {
  const QImage bgr = picture.Image.format() == QImage::Format_BGR888
                         ? picture.Image
                         : picture.Image.convertToFormat(QImage::Format_BGR888);
  if (bgr.isNull()) Fail(QStringLiteral("there is no picture to write"));
  const PictureParams& params = picture.Params;
  const int width = bgr.width(), height = bgr.height();
  // An alpha plane whose size differs from the picture's is dropped rather than written.
  const bool alpha = picture.HasAlpha() && picture.Alpha.size() == bgr.size();
  const QImage a = alpha && picture.Alpha.format() != QImage::Format_Grayscale8
                       ? picture.Alpha.convertToFormat(QImage::Format_Grayscale8)
                       : picture.Alpha;
  const bool rgbProfile = !params.IccProfile.isEmpty() && IsRgbProfile(params.IccProfile);
  // Grey coding is chosen only when no RGB profile must be kept, the params say one sample, and
  // every pixel really is grey.
  const bool grey = !rgbProfile && params.SamplesPerPixel == 1 && IsGreyImage(bgr);
  // Qualities below 1 are treated as 1, so the parabola never goes past its value at 1.
  const float distance = JxlDistanceOfQuality(std::max(params.JxlQuality, 1));
  const bool lossless = params.JxlLossless || distance == 0.0f;
  const int colours = grey ? 1 : 3;
  const int channels = colours + (alpha ? 1 : 0);

  // The samples as libjxl takes them: grey or red-green-blue, alpha last.
  std::vector<std::uint8_t> samples(std::size_t(width) * std::size_t(height) *
                                    std::size_t(channels));
  std::uint8_t* to = samples.data();
  // Reorders BGR into RGB, or takes one byte for grey (all three are equal there), with the alpha
  // byte after the colours.
  for (int y = 0; y < height; ++y) {
    const uchar* p = bgr.constScanLine(y);
    const uchar* q = alpha ? a.constScanLine(y) : nullptr;
    for (int x = 0; x < width; ++x, p += 3) {
      if (grey) {
        *to++ = p[1];
      } else {
        *to++ = p[2];
        *to++ = p[1];
        *to++ = p[0];
      }
      if (q) *to++ = q[x];
    }
  }

  Encoder e;
  JxlEncoder* enc = e.Enc.get();
  JxlBasicInfo info;
  JxlEncoderInitBasicInfo(&info);
  info.xsize = std::uint32_t(width);
  info.ysize = std::uint32_t(height);
  info.bits_per_sample = 8;
  info.exponent_bits_per_sample = 0;
  info.num_color_channels = std::uint32_t(colours);
  info.num_extra_channels = alpha ? 1 : 0;
  info.alpha_bits = alpha ? 8 : 0;
  // Lossless coding needs the samples kept in their own colour space, so this follows the lossless
  // choice.
  info.uses_original_profile = lossless ? JXL_TRUE : JXL_FALSE;
  e.Check(JxlEncoderSetBasicInfo(enc, &info));
  if (rgbProfile) {
    e.Check(JxlEncoderSetICCProfile(
        enc, reinterpret_cast<const std::uint8_t*>(params.IccProfile.constData()),
        std::size_t(params.IccProfile.size())));
  } else {
    JxlColorEncoding srgb;
    // The grey form of sRGB is used when there is a single colour channel.
    JxlColorEncodingSetToSRGB(&srgb, grey ? JXL_TRUE : JXL_FALSE);
    e.Check(JxlEncoderSetColorEncoding(enc, &srgb));
  }
  if (!params.Exif.isEmpty() || !params.Xmp.isEmpty()) {
    // Boxes must be enabled before the first box is added, and they are closed once the last one
    // is in.
    e.Check(JxlEncoderUseBoxes(enc));
    if (!params.Exif.isEmpty()) {
      // The picture is upright. The box begins with the offset of the TIFF header in it.
      QByteArray exif = params.Exif;
      MarkExifUpright(exif);
      const QByteArray box = QByteArray(4, '\0') + exif;
      e.Check(JxlEncoderAddBox(enc, "Exif", reinterpret_cast<const std::uint8_t*>(box.constData()),
                               std::size_t(box.size()), JXL_FALSE));
    }
    if (!params.Xmp.isEmpty())
      e.Check(JxlEncoderAddBox(enc, "xml ",
                               reinterpret_cast<const std::uint8_t*>(params.Xmp.constData()),
                               std::size_t(params.Xmp.size()), JXL_FALSE));
    JxlEncoderCloseBoxes(enc);
  }
  JxlEncoderFrameSettings* frame = e.Frame(params.JxlEffort);
  if (lossless)
    e.Check(JxlEncoderSetFrameLossless(frame, JXL_TRUE));
  else
    e.Check(JxlEncoderSetFrameDistance(frame, distance));
  // Interleaved 8-bit channels with alignment 0, so rows are packed with no padding, exactly as
  // the samples vector was filled.
  const JxlPixelFormat format{std::uint32_t(channels), JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  e.Check(JxlEncoderAddImageFrame(frame, &format, samples.data(), samples.size()));
  // Input must be closed before Output, or the encoder keeps waiting for further frames.
  JxlEncoderCloseInput(enc);
  const QByteArray bytes = e.Output();
  // A short write is reported with the device's own reason.
  if (out.write(bytes) != bytes.size())
    throw PictureError(
        QStringLiteral("Cannot write the JPEG XL picture: %1").arg(out.errorString()));
}

// JPEG metadata storing is switched on before the frame is added, so that reconstruction data goes
// with the coefficients. No basic info is set here; the encoder takes the picture's size and
// colour from the JPEG.
QByteArray JxlFromJpeg(const QByteArray& jpeg, int effort) {
  Encoder e;
  JxlEncoder* enc = e.Enc.get();
  e.Check(JxlEncoderStoreJPEGMetadata(enc, JXL_TRUE));
  JxlEncoderFrameSettings* frame = e.Frame(effort);
  e.Check(JxlEncoderAddJPEGFrame(frame, reinterpret_cast<const std::uint8_t*>(jpeg.constData()),
                                 std::size_t(jpeg.size())));
  JxlEncoderCloseInput(enc);
  return e.Output();
}
