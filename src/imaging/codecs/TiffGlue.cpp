#include "imaging/codecs/TiffGlue.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>

#include "imaging/PictureError.h"

namespace Tiff {
namespace {

tmsize_t MemoryRead(thandle_t handle, void* buffer, tmsize_t size) {
  auto* file = static_cast<MemoryFile*>(handle);
  if (size <= 0 || file->Position >= file->Size) return 0;
  const std::uint64_t n = std::min<std::uint64_t>(std::uint64_t(size), file->Size - file->Position);
  std::memcpy(buffer, file->Data + file->Position, std::size_t(n));
  file->Position += n;
  return tmsize_t(n);
}

tmsize_t MemoryWrite(thandle_t handle, void* buffer, tmsize_t size) {
  auto* file = static_cast<MemoryFile*>(handle);
  if (!file->Output || size < 0) return -1;
  const std::uint64_t end = file->Position + std::uint64_t(size);
  if (end > std::uint64_t(std::numeric_limits<qsizetype>::max() / 2)) return -1;
  if (qsizetype(end) > file->Output->size()) file->Output->resize(qsizetype(end), '\0');
  std::memcpy(file->Output->data() + file->Position, buffer, std::size_t(size));
  file->Position = end;
  file->Data = reinterpret_cast<const std::uint8_t*>(file->Output->constData());
  file->Size = std::uint64_t(file->Output->size());
  return size;
}

toff_t MemorySeek(thandle_t handle, toff_t offset, int whence) {
  auto* file = static_cast<MemoryFile*>(handle);
  std::uint64_t base = 0;
  if (whence == SEEK_CUR) base = file->Position;
  if (whence == SEEK_END) base = file->Size;
  const std::uint64_t target = base + offset;
  // Reading may not seek past the end; writing may (the gap is filled on the next write).
  if (!file->Output && target > file->Size) return toff_t(-1);
  file->Position = target;
  return target;
}

int MemoryClose(thandle_t) { return 0; }
toff_t MemorySize(thandle_t handle) { return static_cast<MemoryFile*>(handle)->Size; }

// Reading maps the bytes directly: libtiff then decodes strips in place without copying them.
int MemoryMap(thandle_t handle, void** base, toff_t* size) {
  auto* file = static_cast<MemoryFile*>(handle);
  if (file->Output) return 0;
  *base = const_cast<std::uint8_t*>(file->Data);
  *size = file->Size;
  return 1;
}
void MemoryUnmap(thandle_t, void*, toff_t) {}

// libtiff's messages are recorded with the file, never printed; a warning is dropped.
int RecordError(TIFF*, void* user, const char* module, const char* format, va_list args) {
  auto* file = static_cast<MemoryFile*>(user);
  if (file->Error.isEmpty()) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    file->Error = QString::fromLocal8Bit(text);
    if (module && *module)
      file->Error = QString::fromLocal8Bit(module) + QStringLiteral(": ") + file->Error;
  }
  return 1;  // handled: the process-wide handler is not called
}
int DropWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Messages that libtiff reports outside an open file (or before the per-file handlers are in
// place) go nowhere: the process-wide handlers are switched off once.
void SilenceGlobalHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
  });
}

// Largest block libtiff may allocate at once for a hostile file (a strip, a tile, a tag array).
constexpr tmsize_t kMaxSingleAllocation = tmsize_t(1) << 31;

}  // namespace

TiffPtr OpenTiff(MemoryFile& file, const char* mode) {
  SilenceGlobalHandlers();
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) throw PictureError(QStringLiteral("Not enough memory to open the TIFF file."));
  TIFFOpenOptionsSetErrorHandlerExtR(options, RecordError, &file);
  TIFFOpenOptionsSetWarningHandlerExtR(options, DropWarning, &file);
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxSingleAllocation);
  TIFF* tif = TIFFClientOpenExt("memory", mode, &file, MemoryRead, MemoryWrite, MemorySeek,
                                MemoryClose, MemorySize, MemoryMap, MemoryUnmap, options);
  TIFFOpenOptionsFree(options);
  if (!tif) {
    throw PictureError(file.Error.isEmpty()
                           ? QStringLiteral("Not a readable TIFF file.")
                           : QStringLiteral("Not a readable TIFF file: %1").arg(file.Error));
  }
  return TiffPtr(tif);
}

[[noreturn]] void Fail(const MemoryFile& file, const QString& what) {
  throw PictureError(file.Error.isEmpty() ? what : what + QStringLiteral(": ") + file.Error);
}

}  // namespace Tiff
