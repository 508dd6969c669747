#pragma once

#include <QString>

#include "imaging/Picture.h"
#include "settings/JobSettings.h"

// The nine output formats by the index of "OutputFormat" (OutputFormat::Jpg ... Avif in
// settings/JobChoices.h). Any other index (kNoChoice: nothing selected) is treated as JPG.

// The extension with its dot: ".jpg", ".bmp", ".png", ".tif", ".gif", ".pcx", ".tga", ".webp",
// ".avif".
QString OutputExtension(int formatIndex);

// The picture file type code of the format: 3, 5, 8, 1, 2, 4, 11, 23, 22.
int OutputFileType(int formatIndex);

// folder (ending with the separator) + the format's temporary file name ("Temp.jpg", ...,
// "Temp.webp", "Temp.avif").
QString TempPicturePath(const QString& folder, int formatIndex);

// The name with the dot of its extension and everything after it replaced by extension (which
// brings its own dot); a name without a dot gets the extension appended.
// "newname_00001.jpeg" + ".png" gives "newname_00001.png"; "a.b.c.jpg" + ".tif" "a.b.c.tif".
QString ChangeExtension(const QString& name, const QString& extension);

// A file name that stays inside its folder: path separators ("/" and "\") and characters no
// file name can hold are replaced by "_", and a name that is "." or ".." becomes "_" or "__".
QString SafeFileName(const QString& name);

// Whether the writer of the file type code keeps transparency: PNG, TIFF, TGA, WebP and AVIF an
// alpha channel, GIF one transparent colour. JPEG, BMP and PCX keep none.
bool OutputKeepsTransparency(int fileType);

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
// "WebPLossless", AVIF (22) the quality of "AVIFQuality" and the speed of "AVIFSpeed" (a WebP
// or AVIF list with nothing selected keeps the picture's value). Other codes: nothing.
// Throws JobError when the JPEG quality list has nothing selected: there is no number.
void SetEncoderOptions(Picture& picture, int targetFileType, const JobSettings& settings);

// Writes the picture to path through a temporary file beside it, as WritePicture does. With
// fileType 0 the path's extension chooses the format. With a file type code, the picture is
// written in that format whatever the extension names: a PNG file that keeps its own name
// "photo.jpg" is written as PNG. Throws PictureError when the picture cannot be encoded and
// FileWriteError when the file cannot be written.
void WriteOutputPicture(const Picture& picture, const QString& path, int fileType);

// The bytes WriteOutputPicture would write to path, in memory. Throws PictureError.
QByteArray EncodeOutputPicture(const Picture& picture, const QString& path, int fileType);

// Writes encoded bytes to path with WriteFileReplacing: an existing file is replaced only by a
// complete one. Throws PictureError for no bytes at all, FileWriteError when the file cannot
// be written.
void WriteEncodedPicture(const QByteArray& bytes, const QString& path);
