#pragma once

#include "imaging/Picture.h"
#include "settings/JobSettings.h"

// The colours of the output ("ColorOutput"). Kept (the default), a picture goes out with the
// colour profile of its source where the output format keeps one, so that a colour-managed
// viewer shows it as the source. Converted to sRGB, a picture with a profile of a wider or
// other space (Adobe RGB, Display P3) is brought to sRGB and goes out without a profile, which
// is what a viewer that ignores profiles (most browsers for untagged pictures, many e-mail and
// shop viewers) assumes: its colours come out right everywhere. CMYK sources are always made
// sRGB by their readers, with their own profile where they have one.

// Whether the settings ask for sRGB output.
bool ConvertsToSrgb(const JobSettings& settings);

// With "ColorOutput" Convert to sRGB: the picture's pixels are converted from its RGB profile to
// sRGB through LittleCMS with the perceptual intent (ConvertPictureToSrgb), and any profile is
// dropped. Otherwise, and for a picture without a profile, nothing changes. Throws PictureError
// when there is no memory for the conversion.
void ApplyColorOutput(Picture& picture, const JobSettings& settings);

// The words of the destination preview's caption for the settings: "as the source" or "sRGB".
QString ColorOutputWords(const JobSettings& settings);
