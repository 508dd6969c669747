#pragma once

#include <QString>

#include "imaging/Picture.h"

// The one-line description shown under a preview:
// "Dimensions(px): W x H; Type: T; Color: C; File size: S; DPI: D", with the short type name
// of the file type code, the colour count of bits per sample x samples per pixel, the size
// text of fileSize bytes (-1 for a missing file) and the horizontal DPI.
QString PictureInfoLine(const PictureParams& params, int width, int height, qint64 fileSize);

// The line shown under a preview in place of the description when the file at path cannot be
// read: "NAME cannot be read: REASON", the reason on one line (its line breaks become blanks).
QString UnreadableInfoLine(const QString& path, const QString& reason);

// Why the file at path cannot be previewed before any reading: "the file is not there" (no
// file of that path) or "no reader for files of this type" (an extension no reader takes);
// empty when it may be read.
QString MissingSourceReason(const QString& path);
