#pragma once

// The values of the job's choice fields by name: each is the 0-based index of its item in the
// field's list (the item texts are in JobSettings.cpp), the number the settings files store and
// the option pages' lists show. A list with nothing selected holds kNoChoice; what that means is
// said where a step reads the field (mostly: as the last or the first item).
//
// Written as plain enumerators in a namespace, as ResampleFilter is, so that they compare with
// the int that JobSettings::Int returns: settings.Int(JobField::RsMode) == ResizeMode::Cut.

inline constexpr int kNoChoice = -1;

// "RsMode": how the picture is brought to the size.
namespace ResizeMode {
enum : int {
  Cut = 0,   // the canvas is set to the size, the picture not scaled
  Fill = 1,  // the picture is resampled to a size derived from the box
};
}  // namespace ResizeMode

// "RsType": which size Fill derives from the width x height box.
namespace ResizeType {
enum : int {
  WidthAndHeight = 0,       // exactly the box
  HeightKeepAspect = 1,     // the box's height, the width in proportion
  WidthKeepAspect = 2,      // the box's width, the height in proportion
  InsideBoxKeepAspect = 3,  // the largest size inside the box (turned to the picture's
                            // orientation) that keeps the proportions
  // After the older four, so that every stored index keeps its meaning.
  FillAndCrop = 4,  // scaled to cover the box, then cut to exactly the box ("RsFocus")
  FitAndPad = 5,    // scaled to fit inside the box, then put on a canvas of exactly the box
                    // filled with "PadColor"
};
}  // namespace ResizeType

// "RsFocus": which part of the picture a fill and crop keeps, and where a fit and pad puts it.
namespace ResizeFocus {
enum : int {
  Alignment = 0,  // at "RsAlign" and "RsValign", as Cut keeps it
  Automatic = 1,  // the crop window with the most detail, skin tones and colour; a fit and pad
                  // centres the picture
};
}  // namespace ResizeFocus

// "ExtraNFit": how an extra size meets its box.
namespace ExtraFit {
enum : int {
  Inside = 0,       // fitted inside, keeping its proportions (never enlarged)
  FillAndCrop = 1,  // filled and cropped, with the job's focus
  FitAndPad = 2,    // fitted and padded to the box with "PadColor"
};
}  // namespace ExtraFit

// "RsAlign": where Cut keeps the picture across.
namespace HorizontalAlign {
enum : int { Left = 0, Center = 1, Right = 2 };
}  // namespace HorizontalAlign

// "RsValign": where Cut keeps the picture up and down.
namespace VerticalAlign {
enum : int { Top = 0, Middle = 1, Bottom = 2 };
}  // namespace VerticalAlign

// "WmType": which watermark is stamped.
namespace WatermarkType {
enum : int { Text = 0, ImageLogo = 1 };
}  // namespace WatermarkType

// "WmPosit": where the watermark lands.
namespace WatermarkPosition {
enum : int {
  Random = 0,
  TopLeft = 1,
  TopCenter = 2,
  TopRight = 3,
  MiddleLeft = 4,
  MiddleCenter = 5,
  MiddleRight = 6,
  BottomLeft = 7,
  BottomCenter = 8,
  BottomRight = 9,
  // After the older ten, so that every stored index keeps its meaning.
  Automatic = 10,  // the fixed place whose box covers the least detail of the picture
  Tiled = 11,      // the mark repeated over the whole picture
};
}  // namespace WatermarkPosition

// "OutputFormat": the format written (extensions and file type codes: OutputFormats.h). WebP,
// AVIF and JPEG XL come after the seven older formats, so that every stored index keeps its
// meaning.
namespace OutputFormat {
enum : int {
  Jpg = 0,
  Bmp = 1,
  Png = 2,
  Tif = 3,
  Gif = 4,
  Pcx = 5,
  Tga = 6,
  WebP = 7,
  Avif = 8,
  Jxl = 9
};
inline constexpr int Count = 10;
}  // namespace OutputFormat

// "ChangeCase": the letter case of the output extension.
namespace ChangeCase {
enum : int { UpperExtension = 0, LowerExtension = 1, Unchanged = 2 };
}  // namespace ChangeCase

// "TIFFComp": the compression of a TIFF output.
namespace TiffCompressionChoice {
enum : int {
  Uncompressed = 0,
  Ccitt1D = 1,
  G3Fax1D = 2,
  G3Fax2D = 3,
  G4Fax = 4,
  Lzw = 5,
  PackBits = 6,
};
}  // namespace TiffCompressionChoice

// The colour lists. "Original" keeps the picture's own colours.

// "BmpColor".
namespace BmpColor {
enum : int { Original = 0, BlackAndWhite = 1, Colors16 = 2, Colors256 = 3, TrueColor = 4 };
}  // namespace BmpColor

// "GIFColor": from Colors4 on, item n has 2^n colours and n bits per pixel.
namespace GifColor {
enum : int {
  Original = 0,
  BlackAndWhite = 1,
  Colors4 = 2,
  Colors8 = 3,
  Colors16 = 4,
  Colors32 = 5,
  Colors64 = 6,
  Colors128 = 7,
  Colors256 = 8,
};
}  // namespace GifColor

// "PCXColor" and "TGAColor".
namespace PaletteColor {
enum : int { Original = 0, Colors256 = 1, TrueColor = 2 };
}  // namespace PaletteColor

// "MetaRemove": which metadata of the source a written picture keeps. "RemoveExif" on counts
// as RemoveAll whatever this says (see MetadataChoiceOf, processing/PictureSteps.h).
namespace MetaRemove {
enum : int { KeepAll = 0, RemovePrivate = 1, RemoveAll = 2 };
}  // namespace MetaRemove

// "ColorOutput": the colours of the output.
namespace ColorOutput {
enum : int {
  KeepProfile = 0,  // the source's colour profile goes with the picture where the format keeps it
  Srgb = 1,         // the pixels are converted to sRGB and no profile is written
};
}  // namespace ColorOutput

// "Filter" holds the numbers of ResampleFilter (imaging/ResampleKernels.h), in the same order.
// "JPEGQuality", "WebPQuality", "AVIFQuality" and "JXLQuality" item i is the quality 10 + 5 x i
// (its text), "PNGComp" item i the level i, "AVIFSpeed" item i the encoder's speed i (0
// slowest, 10 fastest), "JXLEffort" item i the encoder's effort i + 1 (1 fastest, 9 slowest).
