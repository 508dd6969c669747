#include "processing/work/ColorOutput.h"

#include "imaging/ColorConversion.h"
#include "settings/JobChoices.h"

bool ConvertsToSrgb(const JobSettings& settings) {
  return settings.Int(JobField::ColorOutput) == ColorOutput::Srgb;
}

void ApplyColorOutput(Picture& picture, const JobSettings& settings) {
  if (!ConvertsToSrgb(settings)) return;
  // A profile that is not an RGB one (a grey picture's) describes nothing to convert; it goes
  // too, as sRGB output carries no profile.
  ConvertPictureToSrgb(picture);
  picture.Params.IccProfile.clear();
}

QString ColorOutputWords(const JobSettings& settings) {
  return ConvertsToSrgb(settings) ? QStringLiteral("sRGB") : QStringLiteral("as the source");
}
