#pragma once

#include <QByteArray>
#include <cstddef>
#include <cstdint>

// EXIF as the container formats store it, made into the TIFF-structured block PictureParams
// keeps (byte-order mark first).

// How a container prefixes the TIFF structure.
enum class ExifFraming {
  Bare,         // the TIFF structure itself, perhaps after "Exif\0\0" (WebP's EXIF chunk)
  OffsetField,  // a 32-bit big-endian count of bytes to skip first (HEIF's Exif item,
                // JPEG XL's Exif box), then as Bare
};

// The TIFF-structured block of an EXIF payload; empty when the payload holds none. Every offset
// is checked against the payload. Never throws.
QByteArray TiffExifFromPayload(const std::uint8_t* data, std::size_t size, ExifFraming framing);
