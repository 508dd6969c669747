// libjpeg-turbo alone, decoding JPEG files the way a fit into a box with a reduced (draft)
// decode needs them: each file at the DCT scale Pillow's draft picks for the fitted size (the
// largest of 1/8, 1/4, 1/2 and 1 not above the smaller of the width's and the height's whole
// ratios), into 24-bit rows in memory, nothing resized or written.
//
//   bench_draft_decode [--box WxH] FILE...      (box default 640x480)
//
// This is the part of W1 that every tool built on libjpeg-turbo spends alike: a tool that did
// nothing else would reach (the peer's time) / (this program's time). bench/w1-turns.sh times it
// in turns with our run and Pillow's. Prints the files, pixels decoded and processor seconds.

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <vector>

// After <cstdio>: the header uses size_t and FILE without including them.
#include <jpeglib.h>

namespace {

struct ErrorExit {
  jpeg_error_mgr Manager;
  std::jmp_buf Jump;
};

void OnError(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorExit*>(info->err)->Jump, 1); }
void OnMessage(j_common_ptr) {}

// Pillow's draft: the whole ratio of source to fitted size on each axis, the smaller one, rounded
// down to 8, 4, 2 or 1.
unsigned DraftScale(unsigned width, unsigned height, int boxWidth, int boxHeight) {
  const double s = std::min({double(boxWidth) / width, double(boxHeight) / height, 1.0});
  const unsigned fw = std::max(1u, unsigned(std::lround(width * s)));
  const unsigned fh = std::max(1u, unsigned(std::lround(height * s)));
  const unsigned ratio = std::min(width / fw, height / fh);
  for (unsigned k : {8u, 4u, 2u})
    if (ratio >= k) return k;
  return 1;
}

// Decodes one file; false when libjpeg gives up on it.
bool Decode(const std::vector<unsigned char>& bytes, int boxWidth, int boxHeight,
            std::vector<unsigned char>& pixels, unsigned long long* decoded) {
  jpeg_decompress_struct info{};
  ErrorExit error{};
  info.err = jpeg_std_error(&error.Manager);
  error.Manager.error_exit = OnError;
  error.Manager.output_message = OnMessage;
  jpeg_create_decompress(&info);
  if (setjmp(error.Jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  info.scale_num = 1;
  info.scale_denom = DraftScale(info.image_width, info.image_height, boxWidth, boxHeight);
  info.out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(&info);
  const std::size_t stride = std::size_t(info.output_width) * 3;
  pixels.resize(stride * info.output_height);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = pixels.data() + stride * info.output_scanline;
    if (jpeg_read_scanlines(&info, &row, 1) != 1) break;
  }
  *decoded += std::uint64_t(info.output_width) * info.output_height;
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int boxWidth = 640, boxHeight = 480, first = 1;
  if (argc > 2 && std::strcmp(argv[1], "--box") == 0) {
    if (std::sscanf(argv[2], "%dx%d", &boxWidth, &boxHeight) != 2 || boxWidth < 1 ||
        boxHeight < 1) {
      std::fprintf(stderr, "bench_draft_decode: --box wants WIDTHxHEIGHT, not %s\n", argv[2]);
      return 2;
    }
    first = 3;
  }
  if (first >= argc) {
    std::fprintf(stderr, "usage: %s [--box WxH] FILE...\n", argv[0]);
    return 2;
  }
  const std::clock_t start = std::clock();
  std::vector<unsigned char> pixels;
  unsigned long long decoded = 0;
  int files = 0, failed = 0;
  for (int i = first; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary | std::ios::ate);
    std::vector<unsigned char> bytes(in ? std::size_t(std::max<std::streamoff>(in.tellg(), 0)) : 0);
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!in || bytes.empty() || !Decode(bytes, boxWidth, boxHeight, pixels, &decoded)) {
      std::fprintf(stderr, "bench_draft_decode: cannot decode %s\n", argv[i]);
      ++failed;
      continue;
    }
    ++files;
  }
  std::printf("%d files, %.1f megapixels decoded, processor %.3f s\n", files, double(decoded) / 1e6,
              double(std::clock() - start) / CLOCKS_PER_SEC);
  return failed ? 1 : 0;
}
