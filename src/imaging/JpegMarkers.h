#pragma once

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "imaging/Picture.h"

// The metadata segments of a JPEG file, read and made the same way by the decoding reader
// (from the markers libjpeg saved), the kept-data writer (from the segments JpegLayout found)
// and the encoder: which APPn segment holds what, how a colour profile is cut into APP2 chunks
// and put together again.

// The payload of a JPEG segment written by one marker (APP0 ... APP15, COM): a segment holds
// at most this many bytes after its length field.
inline constexpr int kMaxJpegSegmentData = 65533;

inline constexpr std::uint8_t kJpegApp0 = 0xE0;
inline constexpr std::uint8_t kJpegApp1 = 0xE1;
inline constexpr std::uint8_t kJpegApp2 = 0xE2;
inline constexpr std::uint8_t kJpegApp13 = 0xED;
inline constexpr std::uint8_t kJpegApp14 = 0xEE;
inline constexpr std::uint8_t kJpegCom = 0xFE;

// One segment's marker code and payload (after the length field). The payload is not owned.
struct JpegMarkerData {
  std::uint8_t Marker = 0;
  const std::uint8_t* Data = nullptr;
  std::size_t Length = 0;
};

// Reads the EXIF block (the first APP1 "Exif\0\0"), the XMP packet (the first APP1 of the XMP
// namespace), the IPTC records (the first APP13 "Photoshop 3.0"), the comments (every COM, as
// UTF-8 when valid, Latin-1 otherwise) and the colour profile (JpegIccProfile) into params.
// Every length is checked. Never throws.
void ReadJpegMetadata(std::span<const JpegMarkerData> markers, PictureParams& params);

// The ICC profile held by the APP2 "ICC_PROFILE" chunks, put together in their order; empty when
// there are none, or when the chunks do not make one profile (a chunk missing or given twice,
// counts that disagree), as libjpeg's jpeg_read_icc_profile decides.
QByteArray JpegIccProfile(std::span<const JpegMarkerData> markers);

// The payloads of the metadata segments that the writers put after the JFIF segment, in order:
// APP1 EXIF, APP1 XMP, the APP2 chunks of the colour profile, APP13 IPTC, one COM per comment.
// A block that does not fit in one segment is left out (EditMetadata cuts EXIF and XMP down
// for JPEG beforehand); the colour profile takes up to 255 chunks. markUpright sets the EXIF
// Orientation to 1 (the picture written is upright). Never throws but for memory.
struct JpegPayload {
  std::uint8_t Marker = 0;
  QByteArray Data;
};
std::vector<JpegPayload> JpegMetadataPayloads(const PictureParams& params, bool markUpright);

// The APP0 JFIF segment's payload (version 1.01, dots per inch, no thumbnail), as libjpeg writes
// it: the resolution of params, each clamped to 1..65535.
QByteArray JfifPayload(const PictureParams& params);
