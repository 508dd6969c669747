#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "imaging/Codec.h"
#include "imaging/JpegMarkers.h"
#include "imaging/codecs/JpegQuality.h"

// The layout of a JPEG file found by walking its segments, without decoding anything: where the
// metadata segments are, where the frame (SOF) begins and the picture ends (EOI), the frame's
// parameters and the tables, and whether the structure holds together. A file whose compressed
// data can be kept while its metadata changes is one whose layout has no Problem.
//
// The walk checks what it can see without entropy decoding: every segment's length against the
// file, the frame and scan headers, the restart markers of each scan (in order, as many as the
// restart interval asks for), every component coded in a sequential file, the end marker. A
// file cut short, or with a marker where the scan data should be, is damaged. Bits flipped
// inside the entropy-coded data that leave the markers as they are cannot be seen this way;
// such a file's data, kept, decodes exactly as the source does.

struct JpegComponentInfo {
  int Id = 0;
  int H = 1;  // sampling factors, 1..4
  int V = 1;
  int Table = 0;  // quantisation table slot, 0..3
};

// One segment of the file: its marker code, where its 0xFF begins and where its payload (after
// the two length bytes) begins and ends.
struct JpegSegmentAt {
  std::uint8_t Marker = 0;
  std::size_t Start = 0;
  std::size_t Payload = 0;
  std::size_t End = 0;
};

struct JpegLayout {
  // Why the compressed data cannot be kept as it is, in words for a details line; empty when
  // it can. Damaged tells a damaged structure (the decoding reader then reports what it could
  // read) from a kind of JPEG that is whole but not kept (a lossless or hierarchical file).
  QString Problem;
  bool Damaged = false;

  std::uint8_t FrameMarker = 0;  // 0xC0 baseline, 0xC1 extended, 0xC2 progressive, 0xC9, 0xCA
  int Precision = 0;             // bits per sample: 8, or 12
  int Width = 0, Height = 0;     // as stored, before any orientation
  std::vector<JpegComponentInfo> Components;
  bool Progressive = false;
  bool Arithmetic = false;
  int Scans = 0;
  bool RestartMarkers = false;  // a restart interval is in force in some scan

  std::size_t FrameStart = 0;  // the 0xFF of the first SOF marker
  std::size_t End = 0;         // just past the EOI marker
  bool TrailingData = false;   // bytes follow the EOI marker

  // The segments between SOI and the frame, in file order.
  std::vector<JpegSegmentAt> BeforeFrame;
  // An APPn or COM segment between the frame and the end: metadata inside the image data.
  bool MetadataAfterFrame = false;

  bool Jfif = false;    // an APP0 "JFIF" segment of at least 14 bytes, with its density
  int DensityUnit = 0;  // 0 aspect ratio only, 1 dots per inch, 2 dots per centimetre
  int XDensity = 0, YDensity = 0;
  bool Adobe = false;  // an APP14 "Adobe" segment
  int AdobeTransform = -1;
  // The quantisation tables as defined before the first scan (natural order).
  std::array<std::optional<QuantTable>, 4> Tables;

  // The metadata segments before the frame, for ReadJpegMetadata.
  std::vector<JpegMarkerData> Metadata;

  bool Kept() const { return Problem.isEmpty(); }
};

// Walks the JPEG file data (the whole file; the layout's pointers point into it). Never throws
// but for memory; a file that is no JPEG at all gives a layout with a Problem. headerOnly stops
// at the first scan: the frame, the tables and the metadata are known, the scans not checked
// (End stays 0), so that only the file's first bytes are read.
JpegLayout ReadJpegLayout(ByteView data, bool headerOnly = false);

// The reader's facts and parameters of a JPEG file whose layout was read, as the decoding
// reader gives them but without its pixels: the facts (the size of the upright picture, the
// file's orientation not yet applied to the metadata), the resolution of the JFIF segment,
// the quality of the tables, and the metadata. Never throws.
PictureParams JpegParamsOf(const JpegLayout& layout);

// The orientation of the file's EXIF block (1 to 8; 1 when it has none or an invalid value),
// and whether the block holds an Orientation value outside 1..8.
int JpegOrientation(const JpegLayout& layout, bool* invalid = nullptr);

// The JPEG file made of the source's compressed data with new metadata: SOI, the JFIF segment
// with the resolution of params (where the source has one, so that the colours are read the
// same way), the metadata of params as the encoder writes it (JpegMetadataPayloads), the
// source's tables and other segments before its frame (an APP14 "Adobe" segment among them),
// then the source's bytes from its first SOF marker to its EOI marker unchanged. markUpright
// sets the EXIF orientation to 1. Every other APPn and COM segment of the source is left out,
// as is anything after its EOI. layout must be the source's and have no Problem.
QByteArray JpegWithMetadata(ByteView source, const JpegLayout& layout, const PictureParams& params,
                            bool markUpright);
