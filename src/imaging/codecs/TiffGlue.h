#pragma once

// The glue between libtiff and the picture library, shared by the TIFF reader and writer: an
// in-memory file, error handlers that record libtiff's messages with the file instead of
// printing them, and the handle.

#include <tiffio.h>

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>

#include "imaging/Codec.h"

namespace Tiff {

inline const QString kDescription = QStringLiteral("Tagged Image File Format");

// The bytes libtiff reads from (a file already in memory) or writes to (a growing buffer that it
// may also read back, as it does when it links directories).
struct MemoryFile {
  const std::uint8_t* Data = nullptr;
  std::uint64_t Size = 0;
  std::uint64_t Position = 0;
  QByteArray* Output = nullptr;  // set when writing
  QString Error;                 // the first error libtiff reported
};

struct TiffCloser {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// Opens file with libtiff in mode ("r", "w" or "w8" for BigTIFF). libtiff's errors are recorded
// in file.Error, its warnings dropped; nothing is printed. Throws PictureError when libtiff
// cannot open it.
TiffPtr OpenTiff(MemoryFile& file, const char* mode);

// Throws PictureError with what, followed by the first error libtiff recorded, if any.
[[noreturn]] void Fail(const MemoryFile& file, const QString& what);

}  // namespace Tiff
