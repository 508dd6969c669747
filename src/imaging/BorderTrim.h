#pragma once

#include <QImage>
#include <QRect>

// Finding the uniform borders around a picture, as scanned pages and product shots have: rows
// and columns at the edges whose every pixel is of the border's colour.

// The part of the picture inside its uniform borders. The border's colour is the median, per
// channel, of the four corner pixels (one odd corner, a signature or a dust speck, does not
// change it). From each edge inwards, a row or column belongs to the border while every pixel
// of it (within the part still kept) lies within tolerance of that colour: no channel differs
// by more than tolerance percent of 255 (tolerance 1 to 100; 0 or less finds no border). With
// an alpha plane (Format_Grayscale8 of the picture's size; null for none) the alpha is a fourth
// channel, and two fully transparent pixels match whatever their colours.
//
// The part kept is never less than 1 % of the picture's width and of its height (at least one
// pixel): where the borders would leave less, the part kept grows evenly around what they left.
// A picture with no pixel outside the border's colour (all of one colour) keeps everything.
// Returns the whole picture's rectangle when nothing is trimmed, and for formats other than
// Format_BGR888 and Format_Grayscale8.
QRect UniformBorderTrim(const QImage& image, const QImage& alpha, int tolerance);
