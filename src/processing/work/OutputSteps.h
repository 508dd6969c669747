#pragma once

#include "imaging/Picture.h"
#include "settings/JobSettings.h"

// The output's own steps on the working picture, after the resize and the watermark: the
// flattening of transparency for a format that keeps none, the colour depth of the format's
// colour list, and the encoder options (quality, level, compression) read from the settings.

// Puts a picture with transparency onto the colour of "FlattenColor" (FlattenOnto) when the
// target file type keeps none, so that its transparent areas come out in that colour rather
// than in whatever colour lies under them (often black). Other pictures and targets are left
// as they are. Throws PictureError when there is no memory for it.
void FlattenForOutput(Picture& picture, int targetFileType, const JobSettings& settings);

// Converts the picture to the colour depth that the output format's colour list asks for (the
// format index and the list are read from settings) and sets Params.BitsPerSample and
// Params.SamplesPerPixel for the writer (bits per sample x samples per pixel):
//   BMP: BlackAndWhite (ordered dithering) 1x1; Colors16 4x1; Colors256 8x1;
//        TrueColor 8x3 (a 1-bit picture becomes 24-bit);
//   GIF: BlackAndWhite 1x1; Colors4 ... Colors256 (item n) 2^n colours, n bits x 1;
//   PCX, TGA: Colors256 8x1; TrueColor 8x3;
//   Original, nothing selected, and JPG, PNG, TIF: no change.
// Returns true when the pixels changed (the view should be repainted). Throws PictureError
// when the reduction fails.
bool ApplyColorDepth(Picture& picture, const JobSettings& settings);

// Sets the encoder parameter of the target file type code from settings: TIFF (1) the
// compression kind of "TIFFComp" (the kinds of TiffCompressionChoice; nothing selected keeps
// the source's kind), PNG (8) the level of "PNGComp" (nothing selected keeps it), JPEG (3) the
// quality shown by "JPEGQuality" (10 + 5 x index), WebP (23) the quality of "WebPQuality" and
// "WebPLossless", AVIF (22) the quality of "AVIFQuality" and the speed of "AVIFSpeed", JPEG XL
// (24) the quality of "JXLQuality", "JXLLossless" and the effort of "JXLEffort" (a WebP, AVIF
// or JPEG XL list with nothing selected keeps the picture's value). Other codes: nothing.
// Throws JobError when the JPEG quality list has nothing selected: there is no number.
void SetEncoderOptions(Picture& picture, int targetFileType, const JobSettings& settings);
