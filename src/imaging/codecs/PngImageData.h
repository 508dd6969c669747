#pragma once

// The image data of a PNG file, apart from its other chunks: the rows filtered, compressed in
// one piece by libdeflate and written as IDAT chunks; and the other way, the IDAT chunks of a
// file found, decompressed in one piece and the rows unfiltered.

#include <QIODevice>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "imaging/Codec.h"

namespace PngImageData {

// How the rows of a picture are filtered.
enum class FilterChoice {
  None,        // every row unfiltered
  MinimumSum,  // each row: the filter whose output has the smallest sum of magnitudes (the bytes
               // read as signed), the lower type on a tie; libpng's choice
  TriedBands,  // bands of rows: of three filterings (MinimumSum's; each row's filter whose
               // output has the fewest bits by its own byte counts; Up on every row), the one
               // whose band a quick compression makes smallest
};

// The libdeflate level that a PNG compression level (0 to 9, clamped) uses for image data of
// dataBytes bytes (filtered rows), and the filter choice for pictures filtered adaptively
// (depths of 8 bits and more, no palette): at every level the files come out no larger than
// zlib's with libpng's filters at the same level on photographs, and faster.
int DeflateLevel(int pngLevel, std::size_t dataBytes);
FilterChoice AdaptiveChoice(int pngLevel);

// Filters a picture's rows, height rows of bytes bytes each (bpp bytes per pixel, at least 1),
// into out: every row's filter type and filtered bytes, (bytes + 1) * height in all. fileRow(y,
// row) writes row y in the file's layout to row. Throws PictureError when memory is short.
void FilterRows(std::size_t bytes, int bpp, int height, FilterChoice choice,
                const std::function<void(int, std::uint8_t*)>& fileRow, std::uint8_t* out);

// Undoes filter type on one row: raw = filtered plus the prediction from the row before (prior,
// the previous row's raw bytes; all zero for the first row). False for a type PNG does not have.
bool Unfilter(int type, const std::uint8_t* filtered, const std::uint8_t* prior, std::uint8_t* raw,
              std::size_t bytes, int bpp);

// Compresses the filtered rows (every row's type byte and bytes, size in all) in one zlib stream
// at the libdeflate level for pngLevel and writes it as IDAT chunks followed by IEND. The rows
// are freed once compressed, before the chunks are written, so that they and the device's copy
// of the compressed stream are never held at once. Throws PictureError when memory is short or
// the device refuses the bytes.
void WriteImageData(QIODevice& out, std::unique_ptr<std::uint8_t[]> filtered, std::size_t size,
                    int pngLevel);

// Where a file's image data lies: the payloads of its IDAT chunks, in order, and the file's
// bytes before the first of them and after the last.
struct Chunks {
  std::vector<ByteView> Payloads;
  std::size_t CompressedSize = 0;  // the payloads' bytes in all
  std::size_t Begin = 0;           // offset of the first IDAT chunk
  std::size_t End = 0;             // offset after the last one
};

// Finds the IDAT chunks of a PNG file, which must follow each other, with every chunk up to the
// last of them whole and every IDAT chunk's CRC right. False otherwise, or when there is none.
bool FindChunks(ByteView file, Chunks& chunks);

// Decompresses the image data in one piece into exactly size bytes at out. False when the data
// is damaged or does not give exactly size bytes.
bool Decompress(const Chunks& chunks, std::uint8_t* out, std::size_t size);

// A chunk of no data, of the given type, with its CRC: 12 bytes.
std::vector<std::uint8_t> EmptyChunk(const char type[4]);

}  // namespace PngImageData
