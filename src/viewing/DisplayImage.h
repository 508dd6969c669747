#pragma once

#include <QImage>

#include "imaging/Picture.h"

// The picture as a view draws it: Format_RGB32 for an opaque picture, and for one with an
// alpha plane Format_ARGB32_Premultiplied carrying it, so that the view shows the transparency
// over its own background. Reduced pictures (palette, 1 bit) come out in the same two forms.
// A null picture gives a null image.
QImage DisplayImage(const Picture& picture);
