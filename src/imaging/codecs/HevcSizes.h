#pragma once

#include <QSize>
#include <vector>

#include "imaging/Codec.h"

// The picture sizes that the HEVC sequence parameter sets of a HEIF file announce: those of
// every "hvcC" property of the file's item properties (meta/iprp/ipco), and those in the coded
// data of every HEVC item (found through meta/iinf and meta/iloc); and the output size of every
// image grid and image overlay, on which libheif puts the tiles together. The
// decoder allocates the picture that a parameter set announces, whatever size the container
// says, so a reader checks these against the container before decoding: a file of a few
// hundred bytes can otherwise make the decoder fill gigabytes.
//
// Every length and offset is checked against the data; a box or parameter set that cannot be
// parsed is passed over (the decoder then refuses it itself). Never throws.
std::vector<QSize> HevcPictureSizes(ByteView file);
