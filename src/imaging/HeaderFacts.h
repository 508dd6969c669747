#pragma once

#include <QString>
#include <cstddef>

#include "imaging/PictureFileType.h"

// How many frames a file holds: the frames of an animation (GIF, APNG, WebP, an AVIF sequence),
// the pages of a multi-page file (TIFF, DCX) or the top-level pictures of a HEIF file. Every
// reader reads the first of them only.
struct FrameCount {
  int Count = 1;         // 1 for a still picture
  bool AtLeast = false;  // the count stopped before the end of the file: Count or more frames

  bool Several() const { return Count > 1; }
};

// What the picture reader reports from a file's header alone, without decoding the pixels. A
// picture read whole carries the same facts at the head of its params (PictureParams derives
// from HeaderFacts), so that a codec states them once for both reads.
struct HeaderFacts {
  int FileType = PictureFileType::Unknown;  // 0 when the file could not be read
  QString FormatDescription;                // the reader's name for the format
  int Width = 0;                            // pixels
  int Height = 0;                           // pixels
  int BitsPerSample = 0;
  int SamplesPerPixel = 0;
  int DpiX = 0;  // dots per inch; the library default when the file does not say
  int DpiY = 0;
  // Counted from the header where that is cheap; where it is not (a GIF's frames are found only
  // by walking all its data), a header read counts within kFrameWalkBytes and says AtLeast when
  // it stopped there, and a whole read counts them all.
  FrameCount Frames;
};

// How far into a file a header read walks to count its frames (see HeaderFacts::Frames).
inline constexpr std::size_t kFrameWalkBytes = std::size_t(16) << 20;
