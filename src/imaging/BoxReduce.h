#pragma once

#include <QImage>

// Reduces a picture by a whole factor, each new pixel the mean of the factor x factor block of
// pixels it covers (the blocks at the right and bottom edges may be smaller: the mean of the
// pixels there). The result is ceil(width / factor) x ceil(height / factor), as a JPEG decoded
// at 1/factor of its size is, and close to such a decode in its pixels too (a reduced JPEG
// decode keeps each block's low frequencies, which the mean approximates well): a picture
// decoded whole can so stand in for one decoded reduced.
//
// Takes Format_BGR888 and Format_Grayscale8 pictures; any other format, a factor below 2 and a
// null picture come back unchanged. Returns a null image when there is no memory for the result.
QImage ReduceByBoxes(const QImage& image, int factor);
