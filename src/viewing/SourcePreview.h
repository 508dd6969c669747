#pragma once

#include <QSize>
#include <QString>

#include "imaging/Picture.h"

// The source preview: the picture as it is stored, for the original view.
struct SourcePreview {
  Picture Shown;     // the picture, or for one larger than a view needs its copy for a view
  QSize WholeSize;   // the size of the picture itself, which Shown stands for
  QString InfoLine;  // its one-line description with the file's own size and dimensions
};

// Reads the picture at path for the source view: a picture larger than a view on the screen
// needs is read as a copy of a view's size (ReadForScreen), reduced by the reader while it
// decodes where the format allows (JPEG, JPEG 2000, PNG), so that selecting a big picture stays
// quick and takes little memory; the description still gives the dimensions stored in the file.
// The read takes its share of the window's memory budget (WindowMemory) first. Throws
// PictureError when it cannot be read.
SourcePreview ReadSourcePreview(const QString& path);
