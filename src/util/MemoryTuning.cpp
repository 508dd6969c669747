#include "util/MemoryTuning.h"

#include <cstdlib>  // with glibc, defines __GLIBC__

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <windows.h>
#endif

void ReturnFreedMemoryPromptly() {
#if defined(__GLIBC__)
  constexpr int kThreshold = 1 << 20;
  mallopt(M_MMAP_THRESHOLD, kThreshold);
  mallopt(M_TRIM_THRESHOLD, kThreshold);
  malloc_trim(0);
#endif
}

void KeepBuffersBetweenPictures(int picturesAtOnce) {
#if defined(__GLIBC__)
  if (picturesAtOnce != 1) return;
  // 32 MB is the most the allocator takes from its heaps (the luma coefficients of a
  // progressive 16-megapixel JPEG); 64 MB at the top keeps all of such a picture's decoder
  // buffers (about 3 bytes a pixel) for the next one.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  // The one worker and the thread that writes its pictures share one heap, so that the blocks
  // a picture's writer frees serve the worker's next picture.
  mallopt(M_ARENA_MAX, 1);
#else
  (void)picturesAtOnce;
#endif
}

qint64 PhysicalMemoryBytes() {
#if defined(Q_OS_UNIX) && defined(_SC_PHYS_PAGES)
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  if (pages > 0 && pageSize > 0) return qint64(pages) * pageSize;
#elif defined(Q_OS_WIN)
  MEMORYSTATUSEX status;
  status.dwLength = sizeof(status);
  if (GlobalMemoryStatusEx(&status)) return qint64(status.ullTotalPhys);
#endif
  return 0;
}
