#pragma once

// What the PNG reader and writer share: the format's name and signature, the keys of the text
// chunks the program reads and writes, and the error handling around libpng.
//
// libpng reports errors through an error function that must not return; ours longjmps to the
// setjmp placed by Protected(), and the C++ side throws PictureError. Every libpng call that can
// fail runs inside a Protected() lambda holding only trivially destructible locals, so the jump
// never skips a destructor. Warnings are dropped.

#include <png.h>

#include <QString>
#include <csetjmp>
#include <cstdint>
#include <cstdio>

namespace Png {

inline const QString kDescription = QStringLiteral("PNG image");
inline constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
inline constexpr char kXmpKey[] = "XML:com.adobe.xmp";
inline constexpr double kMetresPerInch = 0.0254;

// libpng's error message, kept for the PictureError thrown after the jump.
struct ErrorState {
  char Message[200] = {};
};

inline void ErrorFn(png_structp png, png_const_charp message) {
  if (auto* state = static_cast<ErrorState*>(png_get_error_ptr(png)))
    std::snprintf(state->Message, sizeof state->Message, "%s", message ? message : "");
  png_longjmp(png, 1);
}

inline void WarningFn(png_structp, png_const_charp) {}

// Runs f with png's jump buffer armed; false when libpng failed inside it. f must not own
// objects with destructors.
template <typename F>
bool Protected(png_structp png, F&& f) {
  if (setjmp(png_jmpbuf(png))) return false;
  f();
  return true;
}

}  // namespace Png
