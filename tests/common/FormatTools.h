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

// Decodes path with a tool that writes a PNG file: args hold "{in}" and "{out}" where the tool
// takes the two paths. The PNG (written beside path) is read with libpng, alpha included, so
// that 16-bit output is rounded to 8 bits the way the program rounds. A null picture when the
// tool fails; *error then says why.
Picture DecodeWithTool(const QString& program, const QStringList& args, const QString& path,
                       QString* error = nullptr);

// Largest difference between two alpha planes, a null plane counting as opaque; -1 when the
// sizes differ.
int MaxAlphaDifference(const Picture& a, const Picture& b);
