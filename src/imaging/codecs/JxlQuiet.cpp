#include "imaging/codecs/JxlQuiet.h"

#include <mutex>

#if defined(__linux__) && defined(__GLIBC__)
#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// What libjxl writes instead of standard error: a stream that takes everything and keeps
// nothing.
ssize_t Discard(void*, const char*, size_t size) { return static_cast<ssize_t>(size); }

FILE* gDiscardingStream = nullptr;

// The library's dynamic section, with the addresses its tables are found at.
struct DynamicTables {
  const ElfW(Sym) * Symbols = nullptr;
  const char* Names = nullptr;
  const ElfW(Rela) * Relocations[2] = {nullptr, nullptr};  // DT_RELA, DT_JMPREL
  std::size_t RelocationBytes[2] = {0, 0};
};

// glibc stores most table addresses of a loaded object's dynamic section relocated; some
// systems leave them as offsets from the object's base.
std::uintptr_t Address(ElfW(Addr) base, ElfW(Addr) value) {
  return value < base ? base + value : value;
}

// Points every relocation of the object against the symbol "stderr" (the slot through which the
// object reads the C library's standard error stream) at gDiscardingStream. The slots lie in
// memory made read-only after loading (RELRO): the page is made writable for the write and
// read-only again when it lay in that region.
int Redirect(dl_phdr_info* info, size_t, void* done) {
  if (!info->dlpi_name || !std::strstr(info->dlpi_name, "/libjxl.so")) return 0;
  const ElfW(Addr) base = info->dlpi_addr;
  DynamicTables tables;
  std::uintptr_t relroStart = 0, relroEnd = 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type == PT_GNU_RELRO) {
      // The loader makes the whole pages of the region read-only, a last partial page not.
      relroStart = base + segment.p_vaddr;
      relroEnd = relroStart + segment.p_memsz;
    }
    if (segment.p_type != PT_DYNAMIC) continue;
    for (auto* d = reinterpret_cast<const ElfW(Dyn)*>(base + segment.p_vaddr); d->d_tag != DT_NULL;
         ++d) {
      switch (d->d_tag) {
        case DT_SYMTAB:
          tables.Symbols = reinterpret_cast<const ElfW(Sym)*>(Address(base, d->d_un.d_ptr));
          break;
        case DT_STRTAB:
          tables.Names = reinterpret_cast<const char*>(Address(base, d->d_un.d_ptr));
          break;
        case DT_RELA:
          tables.Relocations[0] = reinterpret_cast<const ElfW(Rela)*>(Address(base, d->d_un.d_ptr));
          break;
        case DT_RELASZ:
          tables.RelocationBytes[0] = d->d_un.d_val;
          break;
        case DT_JMPREL:
          tables.Relocations[1] = reinterpret_cast<const ElfW(Rela)*>(Address(base, d->d_un.d_ptr));
          break;
        case DT_PLTRELSZ:
          tables.RelocationBytes[1] = d->d_un.d_val;
          break;
        default:
          break;
      }
    }
  }
  if (!tables.Symbols || !tables.Names) return 0;
  const long page = sysconf(_SC_PAGESIZE);
  relroStart &= ~std::uintptr_t(page - 1);
  relroEnd &= ~std::uintptr_t(page - 1);
  for (int t = 0; t < 2; ++t) {
    const std::size_t count = tables.RelocationBytes[t] / sizeof(ElfW(Rela));
    for (std::size_t r = 0; tables.Relocations[t] && r < count; ++r) {
      const ElfW(Rela)& relocation = tables.Relocations[t][r];
#if __ELF_NATIVE_CLASS == 64
      const std::size_t symbol = ELF64_R_SYM(relocation.r_info);
#else
      const std::size_t symbol = ELF32_R_SYM(relocation.r_info);
#endif
      if (symbol == 0 || std::strcmp(tables.Names + tables.Symbols[symbol].st_name, "stderr") != 0)
        continue;
      const std::uintptr_t slot = base + relocation.r_offset;
      void* pageStart = reinterpret_cast<void*>(slot & ~std::uintptr_t(page - 1));
      const bool relro = slot >= relroStart && slot < relroEnd;
      if (relro && mprotect(pageStart, std::size_t(page), PROT_READ | PROT_WRITE) != 0) continue;
      *reinterpret_cast<FILE***>(slot) = &gDiscardingStream;
      if (relro) mprotect(pageStart, std::size_t(page), PROT_READ);
      *static_cast<bool*>(done) = true;
    }
  }
  return 1;
}

}  // namespace

void QuietLibjxl() {
  static std::once_flag once;
  std::call_once(once, [] {
    gDiscardingStream =
        fopencookie(nullptr, "w", cookie_io_functions_t{nullptr, Discard, nullptr, nullptr});
    if (!gDiscardingStream) return;
    bool done = false;
    dl_iterate_phdr(Redirect, &done);
  });
}

#else

void QuietLibjxl() {}

#endif
