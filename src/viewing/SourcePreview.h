#pragma once

#include <QString>

#include "imaging/Picture.h"

// The source preview: the picture as it is stored, for the original view.
struct SourcePreview {
  Picture Shown;     // the picture, decoded reduced when it is much larger than a screen
  QString InfoLine;  // its one-line description with the file's own size and dimensions
};

// Reads the picture at path for the source view. A JPEG much larger than a screen is decoded
// already reduced (DCT scaling), so that selecting a big photo stays quick; the description
// still gives the dimensions stored in the file. Throws PictureError when it cannot be read.
SourcePreview ReadSourcePreview(const QString& path);
