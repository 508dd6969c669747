/*
 * Builds an ICC profile with LittleCMS from H.273 colour primaries and transfer code points.
 * PrimariesOf maps a primaries code to chromaticities and a white point. TransferCurve maps a
 * transfer code to a tone curve: parametric for gamma-style transfers, a 4096-entry table for PQ
 * and HLG. IccProfileForCicp combines the two into an RGB profile with one curve for all three
 * channels, names it and serialises it; a null from any LittleCMS step ends in an empty result.
 */
#include "imaging/CicpProfile.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace {

struct Primaries {
  const char* Name;
  cmsCIExyYTRIPLE Rgb;
  cmsCIExyY White;
};

// White points as xyY with luminance 1.
constexpr cmsCIExyY kD65 = {0.3127, 0.3290, 1.0};
constexpr cmsCIExyY kIlluminantC = {0.310, 0.316, 1.0};
constexpr cmsCIExyY kDciWhite = {0.314, 0.351, 1.0};

std::optional<Primaries> PrimariesOf(int code) {
  switch (code) {
    case 1:
      return Primaries{"BT.709", {{0.640, 0.330, 1}, {0.300, 0.600, 1}, {0.150, 0.060, 1}}, kD65};
    case 4:
      return Primaries{
          "BT.470 M", {{0.67, 0.33, 1}, {0.21, 0.71, 1}, {0.14, 0.08, 1}}, kIlluminantC};
    case 5:
      return Primaries{"BT.470 B/G", {{0.64, 0.33, 1}, {0.29, 0.60, 1}, {0.15, 0.06, 1}}, kD65};
    case 6:
    // Codes 6 and 7 share the same chromaticities here.
    case 7:
      return Primaries{
          "SMPTE 170M", {{0.630, 0.340, 1}, {0.310, 0.595, 1}, {0.155, 0.070, 1}}, kD65};
    case 8:
      return Primaries{
          "Generic film", {{0.681, 0.319, 1}, {0.243, 0.692, 1}, {0.145, 0.049, 1}}, kIlluminantC};
    case 9:
      return Primaries{"BT.2020", {{0.708, 0.292, 1}, {0.170, 0.797, 1}, {0.131, 0.046, 1}}, kD65};
    case 11:
      return Primaries{
          "DCI-P3", {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}}, kDciWhite};
    case 12:
      return Primaries{
          "Display P3", {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}}, kD65};
    case 22:
      return Primaries{"EBU 3213", {{0.630, 0.340, 1}, {0.295, 0.605, 1}, {0.155, 0.077, 1}}, kD65};
    default:
      return std::nullopt;
  }
}

bool IsBt709Transfer(int code) { return code == 1 || code == 6 || code == 14 || code == 15; }

// Reference white of HDR signals (BT.2408) in cd/m², shown as full white.
constexpr double kReferenceWhite = 203.0;

double PqToLinear(double v) {
  const double m1 = 0.1593017578125, m2 = 78.84375;
  const double c1 = 0.8359375, c2 = 18.8515625, c3 = 18.6875;
  const double p = std::pow(v, 1 / m2);
  const double nits = 10000 * std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1 / m1);
  // Luminance is scaled so that 203 cd/m² maps to 1, and anything brighter is clipped. v = 1 gives
  // 10000 cd/m², about 49 before clipping; v = 0 gives 0.
  return std::min(1.0, nits / kReferenceWhite);
}

double HlgToLinear(double v) {
  const double a = 0.17883277, b = 0.28466892, c = 0.55991073;
  // Both branches give 1/12 at v = 0.5, so the curve is continuous, and v = 1 gives a scene value
  // of 1.
  const double scene = v <= 0.5 ? v * v / 3 : (std::exp((v - c) / a) + b) / 12;
  // The display's system gamma of 1.2 for a 1000 cd/m² display, per channel.
  return std::min(1.0, 1000 * std::pow(scene, 1.2) / kReferenceWhite);
}

cmsToneCurve* TabulatedCurve(double (*f)(double)) {
  // Samples f at 4096 evenly spaced points over 0..1 with both ends included: i = 4095 gives 1.
  std::vector<cmsFloat32Number> table(4096);
  for (std::size_t i = 0; i < table.size(); ++i)
    table[i] = cmsFloat32Number(f(double(i) / double(table.size() - 1)));
  // May return null, which IccProfileForCicp checks.
  return cmsBuildTabulatedToneCurveFloat(nullptr, cmsUInt32Number(table.size()), table.data());
}

// The curve from encoded values to linear light, and a word for the profile's description.
cmsToneCurve* TransferCurve(int code, const char** name) {
  switch (code) {
    case 1:
    case 6:
    case 14:
    case 15: {
      *name = "BT.709 transfer";
      // A type 4 parametric curve, (aX + b)^g from d upward and cX below d: the inverse of the
      // BT.709 encoding.
      const cmsFloat64Number p[5] = {1 / 0.45, 1 / 1.099, 0.099 / 1.099, 1 / 4.5, 0.081};
      return cmsBuildParametricToneCurve(nullptr, 4, p);
    }
    case 4:
    case 5: {
      *name = code == 4 ? "gamma 2.2" : "gamma 2.8";
      const cmsFloat64Number p[1] = {code == 4 ? 2.2 : 2.8};
      // A type 1 parametric curve is the plain power X^g.
      return cmsBuildParametricToneCurve(nullptr, 1, p);
    }
    case 8: {
      *name = "linear";
      const cmsFloat64Number p[1] = {1.0};
      return cmsBuildParametricToneCurve(nullptr, 1, p);
    }
    case 16:
      *name = "PQ";
      return TabulatedCurve(PqToLinear);
    case 18:
      *name = "HLG";
      return TabulatedCurve(HlgToLinear);
    // Transfer 2 (unspecified), 13 and any unknown code all get the sRGB curve.
    default: {
      *name = "sRGB transfer";
      const cmsFloat64Number p[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
      return cmsBuildParametricToneCurve(nullptr, 4, p);
    }
  }
}

}  // namespace

QByteArray IccProfileForCicp(int colourPrimaries, int transferCharacteristics) {
  // 2 is "unspecified" for both: taken as sRGB's.
  const int primariesCode = colourPrimaries == 2 ? 1 : colourPrimaries;
  const std::optional<Primaries> primaries = PrimariesOf(primariesCode);
  if (!primaries) return {};
  const bool srgbTransfer = transferCharacteristics == 13 || transferCharacteristics == 2 ||
                            IsBt709Transfer(transferCharacteristics);
  // Only BT.709 primaries paired with an sRGB-like transfer count as sRGB; other primaries get a
  // profile even with these transfers.
  if (primariesCode == 1 && srgbTransfer) return {};

  const char* transferName = "";
  cmsToneCurve* curve = TransferCurve(transferCharacteristics, &transferName);
  if (!curve) return {};
  // The same curve object serves all three channels.
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE profile = cmsCreateRGBProfile(&primaries->White, &primaries->Rgb, curves);
  // The profile keeps its own copies of the curves, so this one is freed whatever the result.
  cmsFreeToneCurve(curve);
  if (!profile) return {};

  if (cmsMLU* description = cmsMLUalloc(nullptr, 1)) {
    // For transfer 13 the description is just the primaries' name; otherwise it is the name, a
    // comma, and the transfer's name.
    const QByteArray text =
        QByteArray(primaries->Name) + (transferCharacteristics == 13 ? "" : ", ") +
        (transferCharacteristics == 13 ? QByteArray() : QByteArray(transferName));
    cmsMLUsetASCII(description, "en", "US", text.constData());
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
    cmsMLUfree(description);
  }
  QByteArray bytes;
  cmsUInt32Number size = 0;
  // The first call, with a null buffer, only asks for the size and the second writes the bytes; a
  // failure of either leaves the result empty.
  if (cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
    bytes.resize(qsizetype(size));
    if (!cmsSaveProfileToMem(profile, bytes.data(), &size)) bytes.clear();
  }
  cmsCloseProfile(profile);
  return bytes;
}
