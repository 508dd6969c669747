#pragma once

#include <QString>
#include <QStringList>

#include "imaging/Picture.h"

// The formats' own command-line encoders and decoders (heif-enc / heif-convert, avifenc /
// avifdec, cwebp / dwebp, cjxl / djxl) and the Pillow script that makes their sources, for the
// tests of the HEIF, AVIF, WebP and JPEG XL codecs.

// Runs a tool; an empty text when it exited with 0, else what it said.
QString RunTool(const QString& program, const QStringList& args);

// make_sources.py (tests/fixtures) with the given arguments; an empty text on success.
QString MakeSource(const QStringList& args);

// A photo-like source picture written by make_sources.py at path (options as that script takes
// them: "alpha", "icc=FILE", "exif=FILE"); path, or an empty text (with a warning) when it
// failed.
QString MakeSourcePhoto(const QString& path, int width, int height,
                        const QStringList& options = {});

// A picture as a writer gets it: MakeTestPicture's photo, with an alpha plane that ramps from
// opaque on the left to transparent on the right when alpha is asked for.
Picture PictureWithAlpha(int width, int height, bool alpha);

// Display P3 made with LittleCMS (SMPTE EG 432-1 primaries, D65, the sRGB curve), described as
// "Test Display P3".
QByteArray DisplayP3Profile();

// Adobe RGB (1998) made with LittleCMS (its primaries, D65, a gamma of 563/256), described as
// "Test Adobe RGB".
QByteArray AdobeRgbProfile();

// Encodes source into path with a format's own encoder: args hold "{in}" and "{out}" where the
// tool takes the two paths. path, or an empty text (with a warning saying why) when the tool
// failed.
QString EncodeWithTool(const QString& program, const QStringList& args, const QString& source,
                       const QString& path);

// Decodes path with a tool that writes a PNG file: args hold "{in}" and "{out}" where the tool
// takes the two paths. The PNG (written beside path) is read with libpng, alpha included, so
// that 16-bit output is rounded to 8 bits the way the program rounds. A null picture when the
// tool fails; *error then says why.
Picture DecodeWithTool(const QString& program, const QStringList& args, const QString& path,
                       QString* error = nullptr);

// Largest difference between two alpha planes, a null plane counting as opaque; -1 when the
// sizes differ.
int MaxAlphaDifference(const Picture& a, const Picture& b);
