#include "util/MemoryTuning.h"

#include <cstdlib>  // with glibc, defines __GLIBC__

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif
#if defined(__GLIBC__) && defined(Q_OS_LINUX)
#if __GLIBC_PREREQ(2, 33)
#define QUILLOMAR_HUGE_HEAP_TOP
#include <sys/mman.h>

#include <cstdint>
#endif
#endif
#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

#if defined(__GLIBC__)
// The allocator's own default for the extra room it takes when its heap grows.
constexpr int kDefaultTopPad = 128 << 10;
// Room kept at the top of the heap for the next picture's decoder buffers.
constexpr int kKeptTop = 64 << 20;
// The largest block the allocator takes from its heap (its own upper limit); larger blocks
// are mapped on their own.
constexpr int kMapThreshold = 32 << 20;
#endif

#ifdef QUILLOMAR_HUGE_HEAP_TOP
// Grows the heap by kKeptTop now and lets the kernel back that free top with 2 MB pages, so
// that a picture's large decoder buffers (the coefficients of a progressive JPEG are walked
// once per scan) take a page fault per 2 MB instead of per 4 KB and fewer address-translation
// misses. Only address space is reserved: pages are backed when first written. Where the heap
// does not grow at the program break as one region, nothing is advised.
void BackHeapTopWithHugePages() {
  constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;
  mallopt(M_TOP_PAD, kKeptTop);
  // A block larger than the free top makes the heap grow by the block and the pad; freed, it
  // joins the top again.
  const std::size_t size = mallinfo2().keepcost + (std::size_t(1) << 16);
  if (size >= std::size_t(kMapThreshold)) return;
  void* grow = std::malloc(size);
  const auto at = reinterpret_cast<std::uintptr_t>(grow);
  std::free(grow);
  const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0));
  const std::size_t top = mallinfo2().keepcost;
  if (!grow || end == std::uintptr_t(-1) || top > end || at < end - top || at >= end) return;
  const std::uintptr_t first = (at + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = end & ~(kHugePage - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}
#endif

}  // namespace

void ReturnFreedMemoryPromptly() {
#if defined(__GLIBC__)
  constexpr int kThreshold = 1 << 20;
  mallopt(M_MMAP_THRESHOLD, kThreshold);
  mallopt(M_TRIM_THRESHOLD, kThreshold);
  mallopt(M_TOP_PAD, kDefaultTopPad);
  malloc_trim(0);
#endif
}

void KeepBuffersBetweenPictures(int picturesAtOnce) {
#if defined(__GLIBC__)
  if (picturesAtOnce != 1) return;
  // 32 MB is the most the allocator takes from its heaps (the luma coefficients of a
  // progressive 16-megapixel JPEG); 64 MB at the top keeps all of such a picture's decoder
  // buffers (about 3 bytes a pixel) for the next one.
  mallopt(M_MMAP_THRESHOLD, kMapThreshold);
  mallopt(M_TRIM_THRESHOLD, kKeptTop);
  // The one worker and the thread that writes its pictures share one heap, so that the blocks
  // a picture's writer frees serve the worker's next picture.
  mallopt(M_ARENA_MAX, 1);
#ifdef QUILLOMAR_HUGE_HEAP_TOP
  BackHeapTopWithHugePages();
#endif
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
