#pragma once

#include <QByteArray>
#include <cstdint>
#include <memory>

#include "imaging/Picture.h"

// Conversion of pixels in other colour spaces to the 8-bit sRGB the program works in, through
// LittleCMS. A reader that decodes CMYK or CIE L*a*b* samples (or samples with an embedded ICC
// profile of such a space) makes one converter for the picture and converts each row with it;
// a converter may be used from one thread at a time. RGB pictures keep their own profile (Display
// P3, Adobe RGB) while they are processed; ConvertPictureToSrgb brings them to sRGB for a format
// that cannot carry the profile.

// The samples a converter takes, one pixel after the other, channels in this order.
enum class SourceSpace {
  Cmyk8,       // C, M, Y, K bytes; 255 is full ink
  Cmyk8Adobe,  // the same with every value inverted (0 is full ink), as Adobe writes JPEG
  Cmyk16,      // C, M, Y, K, 16 bits each, native byte order
  Lab,         // L* (0..100), a*, b* as doubles, relative to the D50 white
  Bgr8,        // blue, green, red bytes (the working picture's layout) of an RGB profile
};

class SrgbConverter {
 public:
  // A converter for samples of space described by profile (an ICC profile of that colour
  // space, from the file) or, when profile is empty or unusable, by the space's own default:
  // the D50 CIE L*a*b* space for Lab; for CMYK without a profile the plain formula
  // red = (1 - C)(1 - K) and so on, as most readers use; Bgr8 without a profile is sRGB
  // already and is copied. Never throws; a converter without LittleCMS's help falls back to
  // those defaults.
  SrgbConverter(SourceSpace space, const QByteArray& profile);
  ~SrgbConverter();
  SrgbConverter(const SrgbConverter&) = delete;
  SrgbConverter& operator=(const SrgbConverter&) = delete;

  // Whether the file's profile is used (false: the default of the space).
  bool UsesProfile() const { return Profiled; }

  // Converts count pixels of samples (in the layout of the space) into blue-green-red bytes.
  // For Bgr8, samples and bgr may be the same buffer.
  void Convert(const void* samples, std::uint8_t* bgr, int count) const;

 private:
  SourceSpace Space;
  void* Transform = nullptr;  // cmsHTRANSFORM
  bool Profiled = false;
};

// Whether an ICC profile describes RGB samples (the kind ConvertPictureToSrgb converts).
bool IsRgbProfile(const QByteArray& profile);

// Brings a picture whose params carry an ICC profile to sRGB, for a format that cannot carry
// the profile, so that its colours look the same in any viewer: the pixels of a 24-bit picture,
// or the colour table of a palette or black-and-white one, go through LittleCMS from the
// profile to sRGB (perceptual intent). The profile is then cleared. A profile that is not an
// RGB one (or cannot be read) is cleared and the pixels are left as they are. A picture
// without a profile is not touched. Throws PictureError when memory for the pixels cannot be
// had.
void ConvertPictureToSrgb(Picture& picture);
