#pragma once

#include <QString>

// The table of the output formats: for each its extension and file type code, and the file
// names the formats share. The ten output formats by the index of "OutputFormat"
// (OutputFormat::Jpg ... Jxl in settings/JobChoices.h). Any other index (kNoChoice: nothing
// selected) is treated as JPG.

// The extension with its dot: ".jpg", ".bmp", ".png", ".tif", ".gif", ".pcx", ".tga", ".webp",
// ".avif", ".jxl".
QString OutputExtension(int formatIndex);

// The picture file type code of the format: 3, 5, 8, 1, 2, 4, 11, 23, 22, 24.
int OutputFileType(int formatIndex);

// The name with the dot of its extension and everything after it replaced by extension (which
// brings its own dot); a name without a dot gets the extension appended.
// "newname_00001.jpeg" + ".png" gives "newname_00001.png"; "a.b.c.jpg" + ".tif" "a.b.c.tif".
QString ChangeExtension(const QString& name, const QString& extension);

// A file name that stays inside its folder: path separators ("/" and "\") and characters no
// file name can hold are replaced by "_", and a name that is "." or ".." becomes "_" or "__".
QString SafeFileName(const QString& name);

// Whether the writer of the file type code keeps transparency: PNG, TIFF, TGA, WebP, AVIF and
// JPEG XL an alpha channel, GIF one transparent colour. JPEG, BMP and PCX keep none.
bool OutputKeepsTransparency(int fileType);
