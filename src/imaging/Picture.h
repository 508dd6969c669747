#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include "imaging/HeaderFacts.h"
#include "imaging/PictureFileType.h"

// Resolution reported for a file that does not store one, and used when writing a picture
// whose resolution is unknown.
inline constexpr int kDefaultDpi = 96;

// The reader's and writer's parameters of a picture. A reader fills them from the file; the
// processing steps change them; a writer honours them (each writer maps BitsPerSample x
// SamplesPerPixel to the nearest form its format can hold).
//
// The first ones are the header facts (HeaderFacts): the format, the dimensions of the whole
// picture in the source file, pixels, the way up the picture is read (see Orientation.h), bits
// per sample, samples per pixel, dots per inch and the frames the source file holds. A reader
// sets them in one assignment to Facts(). A picture made by the program itself starts as
// 8 x 3 bits at kDefaultDpi, one frame.
struct PictureParams : HeaderFacts {
  PictureParams() {
    BitsPerSample = 8;
    SamplesPerPixel = 3;
    DpiX = DpiY = kDefaultDpi;
  }

  HeaderFacts& Facts() { return *this; }
  const HeaderFacts& Facts() const { return *this; }

  // Metadata kept from the source and written back where the output format can hold it.
  // Exif is the TIFF-structured EXIF block beginning with its byte-order mark ("II*\0" or
  // "MM\0*"), without the "Exif\0\0" prefix of a JPEG APP1 segment.
  QByteArray Exif;
  QByteArray Iptc;
  QByteArray Xmp;
  QByteArray IccProfile;
  QStringList Comments;

  // What a reader found wrong with a damaged file that it could still partly decode, and how
  // much of the picture is missing, in words for the user ("the file ends early, 40% of the
  // picture is missing"); empty for a file read whole. Parts that could not be decoded are
  // black (and transparent, where the picture has an alpha plane), except in a JPEG, whose
  // decoder gives the blocks it never received its neutral mid-grey.
  QString Damage;

  // Encoder parameters.
  int JpegQuality = 80;  // 1..100; estimated from the tables on read
  // Huffman tables made for the picture (a second pass over its coefficients): a few per cent
  // smaller at the same quality, for a file that must fit a size.
  bool JpegOptimizeCoding = false;
  int PngLevel = 6;                                 // 0..9
  int TiffCompressionKind = TiffCompression::None;  // a TiffCompression code
  int WebpQuality = 75;                             // 1..100, lossy WebP
  bool WebpLossless = false;                        // lossless WebP (a WebP source: as read)
  int AvifQuality = 60;      // 1..100; from 90 on every colour sample is kept (4:4:4)
  int AvifSpeed = 8;         // 0 (slowest, smallest file) .. 10 (fastest)
  int JxlQuality = 90;       // 1..100 as cjxl's -q: 90 is its distance 1.0, 100 lossless
  bool JxlLossless = false;  // lossless JPEG XL
  int JxlEffort = 7;         // 1 (fastest) .. 9 (slowest, smallest file)

  // Removes every kind of metadata (EXIF, IPTC, XMP, ICC profile, comments).
  void ClearMetadata() {
    Exif.clear();
    Iptc.clear();
    Xmp.clear();
    IccProfile.clear();
    Comments.clear();
  }
};

// A picture as the program works on it: the pixels and the reader's parameters.
//
// Image is QImage::Format_BGR888 while the picture is processed (24-bit blue-green-red); after
// a colour reduction it may be Format_Indexed8 or Format_Mono, and every writer accepts those
// too. Alpha, when the source had transparency, is a Format_Grayscale8 plane of the same size
// (255 opaque); a null Alpha means fully opaque.
struct Picture {
  QImage Image;
  QImage Alpha;
  PictureParams Params;

  bool IsNull() const { return Image.isNull(); }
  int Width() const { return Image.width(); }
  int Height() const { return Image.height(); }
  bool HasAlpha() const { return !Alpha.isNull(); }
};
