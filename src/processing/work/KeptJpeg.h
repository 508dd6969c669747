#pragma once

#include <QByteArray>
#include <QString>

#include "imaging/JpegLayout.h"
#include "imaging/Picture.h"
#include "settings/JobSettings.h"

// Leaving a JPEG's compressed data as it is. A picture read from a JPEG file and written as JPEG
// by a job that changes nothing of its pixels (no resize, no watermark, the quality kept, no
// colour conversion, no resampling DPI change) goes out as the source's own data with the
// metadata and resolution the job gives it: no decode, no encode, no loss. One that only needs
// its EXIF orientation applied is turned losslessly in the DCT domain (JpegTransform.h) and
// marked upright. Written as lossless JPEG XL, the same data is recompressed reversibly: a JPEG
// XL decoder gives back the JPEG bit for bit. Everything else is decoded and re-encoded, and
// the reason is said where a JPEG source could have kept its data.

// How an output's bytes were made.
enum class OutputEncoding {
  Reencoded,              // decoded and encoded anew
  KeptJpegData,           // the source's JPEG data with new metadata
  TurnedLosslessly,       // the source's JPEG data turned upright without loss
  RecompressedReversibly  // the source's JPEG data recompressed into JPEG XL, reversibly
};

// "re-encoded", "kept its JPEG data", "turned losslessly", "recompressed reversibly into JPEG
// XL".
QString EncodingText(OutputEncoding encoding);

// The way a JPEG source takes to its output.
struct KeptJpeg {
  OutputEncoding Encoding = OutputEncoding::Reencoded;
  // Reencoded: why the JPEG data is not kept (empty where no way of keeping it applies: the
  // source is no JPEG or the output neither JPEG nor JPEG XL). Kept: a remark, such as an
  // orientation left to the viewer.
  QString Reason;
  QByteArray Source;  // the source file
  // The layout of the image data that goes out: the source's, or that of Turned.
  JpegLayout Layout;
  QByteArray Turned;         // TurnedLosslessly: the upright JPEG
  bool MarkUpright = false;  // the written EXIF (and XMP) orientation becomes 1
  // The source's facts and metadata as the file holds them (JpegParamsOf), its EXIF
  // orientation not applied.
  PictureParams AsRead;

  bool Kept() const { return Encoding != OutputEncoding::Reencoded; }
  // The JPEG data that goes out (the source or the turned picture).
  ByteView Data() const;
};

// Whether a lossless way exists at all for an output of the file type: JPEG or JPEG XL.
bool KeepsJpegDataFor(int targetType);

// What of the settings changes every picture's pixels for an output of targetType, so that no
// JPEG data can be kept: "the picture is resized", "a watermark is stamped", "the JPEG XL output
// is lossy"; empty when nothing does (the pictures' own facts may still: PlanKeptJpeg).
QString PixelChangeOfSettings(const JobSettings& settings, int targetType);

// The way of the JPEG file source (its bytes) to an output of targetType under settings:
// Reencoded with its reason when the settings or the file itself need a new encoding (a
// damaged structure, a quality change, a DPI change that resamples, a colour conversion, a
// kind of JPEG the output cannot hold), else kept, turned upright (for JPEG) or recompressed
// (for JPEG XL). The lossless turn is done here (turn false: only foreseen, as the check does).
// source must be a JPEG file; the plan keeps it. Never throws but for memory.
KeptJpeg PlanKeptJpeg(QByteArray source, const JobSettings& settings, int targetType,
                      bool turn = true);

// The output's bytes for a plan that keeps the data, with the metadata and resolution of params
// (as the metadata step left them): the JPEG file itself where the job asks for no change of
// its metadata (all kept, nothing stamped, the resolution and profile as they are, nothing to
// turn or mark upright); else the kept data with the new metadata (JpegWithMetadata); for JPEG
// XL, that JPEG recompressed reversibly with the effort of params, so that a JPEG XL decoder
// gives back that JPEG. Throws PictureError when JPEG XL cannot hold it.
QByteArray KeptJpegBytes(const KeptJpeg& kept, const PictureParams& params,
                         const JobSettings& settings, int targetType);

// The way an output would take, foreseen by the check before a run from the file's header (its
// scan is not read, so damage is found only by the run). sourceType is the content's file type.
struct ForeseenEncoding {
  OutputEncoding Encoding = OutputEncoding::Reencoded;
  QString Reason;
};
ForeseenEncoding ForeseeEncoding(const QString& path, int sourceType, const JobSettings& settings,
                                 int targetType);
