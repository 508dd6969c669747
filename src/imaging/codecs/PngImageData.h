#pragma once

// The image data of a PNG file, apart from its other chunks: the rows filtered as libpng
// chooses, compressed in one piece by libdeflate and written as IDAT chunks; and the other way,
// the IDAT chunks of a file found, decompressed in one piece and the rows unfiltered.

#include <QIODevice>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/Codec.h"

namespace PngImageData {

// The libdeflate level that a PNG compression level (0 to 9, clamped) uses: at every level the
// files come out no larger than zlib's at the same level on photographs, and faster.
int DeflateLevel(int pngLevel);

// Filters the rows of a picture one after the other. With adaptive filtering each row gets the
// filter whose output has the smallest sum of magnitudes (the bytes read as signed), the lower
// filter type on a tie, which is libpng's choice; otherwise every row is written unfiltered.
class RowFilter {
 public:
  // bytes: the length of a row in the file's layout; bpp: bytes per pixel, at least 1.
  RowFilter(std::size_t bytes, int bpp, bool adaptive);

  // Writes the filter type and the filtered bytes of row (bytes + 1 in all) to out. prior is
  // the previous row in the file's layout, null for the first row.
  void Filter(const std::uint8_t* row, const std::uint8_t* prior, std::uint8_t* out);

 private:
  std::size_t Bytes;
  int Bpp;
  bool Adaptive;
  std::vector<std::uint8_t> Zeros;
  std::vector<std::uint8_t> Trial[4];  // Sub, Up, Average, Paeth
};

// Undoes filter type on one row: raw = filtered plus the prediction from the row before (prior,
// the previous row's raw bytes; all zero for the first row). False for a type PNG does not have.
bool Unfilter(int type, const std::uint8_t* filtered, const std::uint8_t* prior, std::uint8_t* raw,
              std::size_t bytes, int bpp);

// Compresses the filtered rows (every row's type byte and bytes, size in all) in one zlib stream
// at the libdeflate level for pngLevel and writes it as IDAT chunks followed by IEND. Throws
// PictureError when memory is short or the device refuses the bytes.
void WriteImageData(QIODevice& out, const std::uint8_t* filtered, std::size_t size, int pngLevel);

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
