/*
 * Entry points for stamping a watermark: the image one hands default logo options to its overload,
 * and the text one builds macro values from the picture's EXIF and the current moment, expands the
 * text with them, then draws through DrawTextWatermark.
 */
#include "watermark/Watermark.h"

#include "watermark/TextWatermark.h"

bool AddImageWatermark(Picture& picture, const QString& imagePath) {
  return AddImageWatermark(picture, imagePath, ImageLogoOptions{});
}

bool AddTextWatermark(Picture& picture, const QString& text, int transparence, int angle,
                      int position, const WatermarkFont& font, const QString& sourcePath) {
  // The outcome is dropped, so Nothing and TooSmall still return true.
  StampTextWatermark(picture, text, transparence, angle, position, font, sourcePath, {});
  return true;
}

StampOutcome StampTextWatermark(Picture& picture, const QString& text, int transparence, int angle,
                                int position, const WatermarkFont& font, const QString& sourcePath,
                                const WatermarkFit& fit) {
  // The date and time are taken once, so every macro of one stamping shows the same moment.
  const WatermarkMacroValues values = WatermarkMacroValuesFor(sourcePath, picture.Params.Exif);
  // Expanding before drawing lets DrawTextWatermark's empty check see the result: a text whose
  // macros all expand to nothing returns Nothing.
  const QString expanded = ExpandWatermarkMacros(text, values);
  return DrawTextWatermark(picture, expanded, transparence, angle, position, font, fit);
}
