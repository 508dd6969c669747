/*
 * Converts CMYK, L*a*b* or profiled RGB samples into 8-bit BGR sRGB. SrgbConverter builds a
 * LittleCMS transform once, from an embedded or built-in source profile to sRGB. Convert runs that
 * transform, or falls back to plain formulas when none could be built. ConvertPictureToSrgb uses
 * it with SourceSpace::Bgr8 to bring a picture with an RGB ICC profile to sRGB: it converts
 * palette entries for indexed and mono images and the rows in place otherwise, and drops the
 * profile in every case.
 */
#include "imaging/ColorConversion.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "imaging/PictureError.h"

namespace {

// LittleCMS reports errors through one process-wide handler; the library reports by result, so
// the messages are dropped rather than printed.
void SilenceLcms() {
  static std::once_flag once;
  // call_once installs the handler once, even when converters are made on several threads.
  std::call_once(once,
                 [] { cmsSetLogErrorHandler([](cmsContext, cmsUInt32Number, const char*) {}); });
}

cmsUInt32Number InputFormat(SourceSpace space) {
  switch (space) {
    case SourceSpace::Cmyk8:
      return TYPE_CMYK_8;
    case SourceSpace::Cmyk8Adobe:
      // The _REV form reads each sample inverted, 0 as full ink, as these CMYK samples are stored.
      return TYPE_CMYK_8_REV;
    case SourceSpace::Cmyk16:
      return TYPE_CMYK_16;
    case SourceSpace::Lab:
      return TYPE_Lab_DBL;
    case SourceSpace::Bgr8:
      return TYPE_BGR_8;
  }
  // Reached only for a value outside the cases above, which is then read as plain CMYK.
  return TYPE_CMYK_8;
}

cmsColorSpaceSignature ProfileSpace(SourceSpace space) {
  switch (space) {
    case SourceSpace::Lab:
      return cmsSigLabData;
    case SourceSpace::Bgr8:
      return cmsSigRgbData;
    default:
      return cmsSigCmykData;
  }
}

// Clamps to 0..255 and rounds to nearest: 254.6 gives 255.
inline std::uint8_t Clamp8(double v) { return std::uint8_t(std::clamp(v, 0.0, 255.0) + 0.5); }

// sRGB from D50 L*a*b* without LittleCMS: through XYZ, Bradford-adapted to D65.
void LabToBgr(const double* lab, std::uint8_t* bgr) {
  const double fy = (lab[0] + 16) / 116, fx = fy + lab[1] / 500, fz = fy - lab[2] / 200;
  // The inverse of the L*a*b* f function: a cube above 6/29, a straight line below it.
  const auto inv = [](double t) {
    return t > 6.0 / 29 ? t * t * t : 3 * (6.0 / 29) * (6.0 / 29) * (t - 4.0 / 29);
  };
  // X and Z are scaled by the D50 white, with Y as 1.
  const double x = 0.9642 * inv(fx), y = inv(fy), z = 0.8249 * inv(fz);
  const double lin[3] = {3.1338561 * x - 1.6168667 * y - 0.4906146 * z,
                         -0.9787684 * x + 1.9161415 * y + 0.0334540 * z,
                         0.0719453 * x - 0.2289914 * y + 1.4052427 * z};
  for (int i = 0; i < 3; ++i) {
    const double c = std::clamp(lin[i], 0.0, 1.0);
    // The sRGB encoding of each linear channel; writing to index 2 - i puts red last, in BGR
    // order.
    const double s = c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
    bgr[2 - i] = Clamp8(s * 255);
  }
}

}  // namespace

SrgbConverter::SrgbConverter(SourceSpace space, const QByteArray& profile) : Space(space) {
  SilenceLcms();
  cmsHPROFILE source = nullptr;
  // An unreadable profile also leaves source null, falling through to the built-in or formula
  // paths.
  if (!profile.isEmpty()) {
    source = cmsOpenProfileFromMem(profile.constData(), cmsUInt32Number(profile.size()));
    if (source && cmsGetColorSpace(source) != ProfileSpace(space)) {
      cmsCloseProfile(source);  // a profile of another space describes other samples
      source = nullptr;
    }
    // Profiled is set only when a profile was given, so the built-in Lab profile below does not
    // set it.
    Profiled = source != nullptr;
  }
  // L*a*b* without a usable profile still goes through a transform, from LittleCMS's built-in v4
  // Lab profile.
  if (!source && space == SourceSpace::Lab) source = cmsCreateLab4Profile(nullptr);
  if (!source) return;  // CMYK without a profile: the plain formula
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  if (srgb) {
    // L*a*b* values are colours as such: they are kept (relative to the white). A CMYK
    // profile's perceptual tables map its inks into what a screen can show; an RGB profile's
    // (where it has any) bring a wider gamut into sRGB's.
    const bool lab = space == SourceSpace::Lab;
    // The input layout follows the SourceSpace; the output is always 8-bit BGR.
    Transform = cmsCreateTransform(source, InputFormat(space), srgb, TYPE_BGR_8,
                                   lab ? INTENT_RELATIVE_COLORIMETRIC : INTENT_PERCEPTUAL,
                                   lab ? 0 : cmsFLAGS_BLACKPOINTCOMPENSATION);
    cmsCloseProfile(srgb);
  }
  cmsCloseProfile(source);
  // A failed transform sends Convert to the formulas and reports that no profile is used.
  if (!Transform) Profiled = false;
}

SrgbConverter::~SrgbConverter() {
  if (Transform) cmsDeleteTransform(static_cast<cmsHTRANSFORM>(Transform));
}

void SrgbConverter::Convert(const void* samples, std::uint8_t* bgr, int count) const {
  if (Transform) {
    cmsDoTransform(static_cast<cmsHTRANSFORM>(Transform), samples, bgr, cmsUInt32Number(count));
    return;
  }
  switch (Space) {
    case SourceSpace::Bgr8:
      // Without a transform, BGR samples pass through unchanged, and the copy is skipped when
      // converting in place.
      if (samples != bgr) std::memmove(bgr, samples, std::size_t(count) * 3);
      return;
    case SourceSpace::Lab: {
      const auto* lab = static_cast<const double*>(samples);
      for (int i = 0; i < count; ++i) LabToBgr(lab + 3 * i, bgr + 3 * i);
      return;
    }
    case SourceSpace::Cmyk16: {
      const auto* p = static_cast<const std::uint16_t*>(samples);
      for (int i = 0; i < count; ++i, p += 4, bgr += 3) {
        const std::uint32_t k = 65535u - p[3];
        for (int c = 0; c < 3; ++c) {
          // With no ink at all (p all 0), k is 65535, v is 65535 and the channel is 255; full
          // black ink makes k 0 and every channel 0.
          const std::uint32_t v = (65535u - p[c]) * k / 65535u;  // light left, 16 bits
          bgr[2 - c] = std::uint8_t((v * 255u + 32767u) / 65535u);
        }
      }
      return;
    }
    case SourceSpace::Cmyk8:
    case SourceSpace::Cmyk8Adobe: {
      // Inverted samples already hold the light left, so only the plain form is subtracted from
      // 255.
      const bool inverted = Space == SourceSpace::Cmyk8Adobe;
      const auto* p = static_cast<const std::uint8_t*>(samples);
      for (int i = 0; i < count; ++i, p += 4, bgr += 3) {
        // The amount of light left: 255 - ink.
        const int c = inverted ? p[0] : 255 - p[0], m = inverted ? p[1] : 255 - p[1];
        const int y = inverted ? p[2] : 255 - p[2], k = inverted ? p[3] : 255 - p[3];
        // Each channel is its light times the black's light over 255, rounded. No cyan ink gives c
        // 255 and, with k 255, red 255; full cyan gives red 0.
        bgr[0] = std::uint8_t((y * k + 127) / 255);
        bgr[1] = std::uint8_t((m * k + 127) / 255);
        bgr[2] = std::uint8_t((c * k + 127) / 255);
      }
      return;
    }
  }
}

bool IsRgbProfile(const QByteArray& profile) {
  if (profile.isEmpty()) return false;
  SilenceLcms();
  cmsHPROFILE p = cmsOpenProfileFromMem(profile.constData(), cmsUInt32Number(profile.size()));
  if (!p) return false;
  const bool rgb = cmsGetColorSpace(p) == cmsSigRgbData;
  cmsCloseProfile(p);
  return rgb;
}

void ConvertPictureToSrgb(Picture& picture) {
  QByteArray& profile = picture.Params.IccProfile;
  if (profile.isEmpty()) return;
  // A profile that is not RGB, or a null picture, only loses the profile; the pixels stay
  // untouched.
  if (!IsRgbProfile(profile) || picture.IsNull()) {
    profile.clear();
    return;
  }
  const SrgbConverter converter(SourceSpace::Bgr8, profile);
  // The profile is cleared before converting, so a picture whose transform fails ends with no
  // profile and its pixels as they were.
  profile.clear();
  if (!converter.UsesProfile()) return;

  QImage& image = picture.Image;
  if (image.format() == QImage::Format_Indexed8 || image.format() == QImage::Format_Mono ||
      image.format() == QImage::Format_MonoLSB) {
    // Each palette entry is a colour of the profile's space.
    QList<QRgb> table = image.colorTable();
    // Each entry keeps its own alpha; only its colour is converted.
    for (QRgb& c : table) {
      std::uint8_t bgr[3] = {std::uint8_t(qBlue(c)), std::uint8_t(qGreen(c)),
                             std::uint8_t(qRed(c))};
      converter.Convert(bgr, bgr, 1);
      c = qRgba(bgr[2], bgr[1], bgr[0], qAlpha(c));
    }
    image.setColorTable(table);
    return;
  }
  if (image.format() != QImage::Format_BGR888) {
    image = image.convertToFormat(QImage::Format_BGR888);
    if (image.isNull())
      throw PictureError(QStringLiteral("Not enough memory to convert the picture to sRGB."));
  }
  // Detaches a shared image once, then converts the rows where they lie.
  uchar* bits = image.bits();
  if (!bits)
    throw PictureError(QStringLiteral("Not enough memory to convert the picture to sRGB."));
  for (int y = 0; y < image.height(); ++y) {
    uchar* row = bits + qsizetype(y) * image.bytesPerLine();
    converter.Convert(row, row, image.width());
  }
}
