#pragma once

#include <QIODevice>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <span>

#include "imaging/HeaderFacts.h"
#include "imaging/Picture.h"

// The bytes of a whole file. Readers never read outside it and never keep it.
using ByteView = std::span<const std::uint8_t>;

struct ReadOptions {
  // Reduce the picture while decoding, by 1/ScaleDenominator, where the format can do it without
  // decoding the whole picture first: JPEG by DCT scaling (1, 2, 4 or 8; another number is taken
  // as the largest of these not above it), JPEG 2000 by resolution levels (the same numbers),
  // PNG by the mean of each block of ScaleDenominator x ScaleDenominator pixels, taken as the
  // rows are decoded (any whole number; the blocks at the right and bottom edges may be
  // smaller; see ReduceByBoxes). Other formats ignore it. The params still hold the dimensions
  // stored in the file.
  int ScaleDenominator = 1;
};

// One file format: how to recognise it, read its header, read it and (optionally) write it.
// Codecs hold no state; one instance serves every thread.
//
// Errors: every operation that fails throws PictureError with a user-readable text. A codec
// never prints, never aborts, and turns its library's errors (longjmp, error handlers) into
// PictureError at its boundary. Readers check every length, index and dimension against the
// data, and check the picture size with CheckPictureSize before allocating.
class Codec {
 public:
  virtual ~Codec() = default;

  // PictureFileType code and the reader's name for the format.
  virtual int FileType() const = 0;
  virtual QString Description() const = 0;

  // Extensions, lower case, without the dot ("jpg", "jpeg", ...).
  virtual QStringList Extensions() const = 0;

  // Whether the first bytes of a file (up to 64, fewer for a short file) are this format's.
  // A format without a signature answers false and is found by its extension.
  virtual bool MatchesSignature(ByteView head) const = 0;

  // Facts from the header alone; throws PictureError for a file it cannot read.
  virtual HeaderFacts ReadHeader(ByteView data) const = 0;

  // The whole picture, as a Format_BGR888 image with its params (and alpha plane).
  virtual Picture Read(ByteView data, const ReadOptions& options) const = 0;

  // Whether a file of this format can hold several frames or pages (HeaderFacts::Frames), so
  // that a caller who needs only the count reads no file of another format.
  virtual bool HoldsFrames() const { return false; }

  // The frames of the file as its header read counts them (HeaderFacts::Frames), where a
  // format can count them without the rest of the header's work; never throws (a file that
  // cannot be read has one frame).
  virtual FrameCount CountFrames(ByteView data) const;

  // The most memory the reader takes while it reads data with these options, the picture it
  // returns included and the file's own bytes not: an upper estimate in bytes, from the header
  // (facts) and what else the reader finds out cheaply, for the memory budget of a run. The
  // default counts the picture at the size of the facts twice (a decoder's own buffer beside
  // the picture).
  virtual qint64 ReadMemoryEstimate(ByteView data, const HeaderFacts& facts,
                                    const ReadOptions& options) const;

  virtual bool CanWrite() const { return false; }

  // The most memory the writer takes beside the picture while it writes a width x height
  // picture (with an alpha plane when alpha), the written bytes included: an upper estimate in
  // bytes for the memory budget of a run. The default is for a writer that writes the rows as
  // they are, twice over (its output buffer and the bytes it hands on).
  virtual qint64 WriteMemoryEstimate(int width, int height, bool alpha) const;

  // Whether the writer stores the picture's ICC profile. A picture with a profile is brought to
  // sRGB before a writer that does not (ConvertPictureToSrgb), so that its colours stay right.
  virtual bool CarriesIccProfile() const { return false; }

  // Whether the writer stores EXIF and XMP (PictureParams' Exif and Xmp; JPEG and TIFF the IPTC
  // records too). Metadata is not edited for a format that stores none.
  virtual bool CarriesMetadata() const { return false; }

  // Writes the picture in this format to a seekable device, honouring picture.Params.
  // Accepts images in Format_BGR888, Format_Indexed8 and Format_Mono (others are converted).
  virtual void Write(const Picture& picture, QIODevice& out) const;
};
