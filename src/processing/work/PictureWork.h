#pragma once

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QSize>
#include <QString>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "imaging/Picture.h"
#include "processing/work/DetailsLines.h"
#include "processing/work/KeptJpeg.h"
#include "processing/work/OutputNaming.h"
#include "processing/work/SizeLimit.h"
#include "settings/JobSettings.h"

// The picture work of one list entry (reading, preparing, resizing, watermarking, converting and
// encoding), done ahead of the entry's commit and possibly on a worker thread. The worker reads
// only what the coordinating loop put into the work before it started and writes only the
// results; the details lines are kept, in order, for the coordinating loop to show when it
// commits the entry, so that what the user sees does not depend on how many pictures were
// worked on at once.

struct PictureWork {
  enum class Stage {
    NotStarted,  // cancelled before it began
    Unreadable,  // the file could not be read: LoadLines say so
    Loaded,      // read and prepared; the rest waits for the commit (a replace question is due)
    Finished     // everything up to the encoded bytes is done
  };

  // Set by the coordinating loop before the work starts.
  QString Path;
  JobSettings Settings;     // the job's options when this picture's work started
  int TargetType = 0;       // the output format's file type code
  QString OutputExtension;  // the output format's extension with its dot
  // The output path the commit will propose for a source file type, or an empty text when it
  // cannot be known ahead (renaming); when that file exists, the work stops after loading.
  std::function<QString(int sourceType)> ProposedPathFor;
  const std::atomic<bool>* ReplaceAllChosen = nullptr;  // no question will be asked when set
  bool InPlace = false;  // an output that is the picture's own source is replaced unasked
  const std::atomic<bool>* Cancelled = nullptr;  // stop as soon as possible when set
  // Reads the picture as ReadWorkingPicture does (which is used when this is empty); the
  // destination preview gives one that reuses the source it decoded last.
  std::function<Picture(const QString& path, const JobSettings& settings, QSize* sizeAsStored)>
      Read;
  // The work of each extra size of the job (ExtraOutputs.h), in order: each with the settings
  // of a run that writes it alone (ExtraOutputSettings), its own format and proposed path. They
  // are made from this work's decode: loading this work loads them from the picture as read,
  // before this work's own preparation, and the worker finishes each one whose question is not
  // due. Their Read, Cancelled and Extras are set here; their load lines are not shown.
  std::vector<PictureWork> Extras;
  // An extra size: a picture that its box would enlarge is written at its own size.
  bool NeverEnlarge = false;
  // The point a fill and crop keeps nearest its middle (shares of the picture's width and
  // height, see ResizeInputs); none: "RsFocus" decides. The extra sizes take the main work's.
  std::optional<QPointF> FocalPoint;
  // The host shows each working picture: a JPEG whose data goes out as it is, and so is not
  // decoded, is decoded reduced for the view.
  bool ShowsPicture = false;

  // What the work made of it; reset as a whole when the work has to be done again.
  struct Results {
    Stage Reached = Stage::NotStarted;
    QList<DetailsLine> LoadLines;  // "Reading ..." and, for an unreadable file, its error lines
    QString LoadFailure;           // why an unreadable file could not be read
    std::exception_ptr LoadError;  // an error of the preparation, raised at the commit
    Picture Working;               // the working picture in its latest state
    QSize SizeAsStored;            // the stored size of a picture decoded reduced
    int SourceType = 0;            // the file type code of the source's content
    QString Damage;                // what the read of a damaged source lost; empty when whole
    FrameCount Frames;             // the source's frames: the output is the first
    QList<DetailsLine> WorkLines;  // resize, watermark and colour lines
    QString ResizeWords;           // what the resize did beyond the older resize, in words
                                   // (ResizeOutcome::Words); empty for nothing of it
    std::exception_ptr WorkError;  // an unreadable logo, or an error of the colour depth or
                                   // encoder options
    bool ColorsChanged = false;    // the colour depth changed the pixels
    QByteArray Encoded;            // the picture encoded for the proposed output path
    // How Encoded was made, and why a JPEG source's data was not kept (see KeptJpeg.h).
    OutputEncoding Encoding = OutputEncoding::Reencoded;
    QString EncodingReason;
    // The way of a JPEG source whose data goes out as it is; null for a picture re-encoded.
    // Such a picture is not decoded unless its extra sizes or the view need its pixels: Working
    // then holds its facts and metadata as the file has them, without an image.
    std::shared_ptr<const KeptJpeg> Kept;
    // With a size limit ("MaxFileKB"): the picture before its output options, from which a
    // picture made smaller to fit is made (null without a limit), and what the limit did to
    // Encoded. Working then holds the picture at the quality and size chosen.
    Picture BeforeLimit;
    SizeLimitOutcome Limit;
  };
  Results Out;

  // Whether the output keeps the source's format under the source's own extension; the
  // encoder then writes the output format whatever that extension names.
  bool KeepsSourceExtension() const { return Out.SourceType == TargetType; }
  // A path whose extension chooses the encoder as the proposed output path does, and the file
  // type to pass along with it (see OutputBytes).
  QString EncoderPath() const;
  int EncoderFileType() const { return KeepsSourceExtension() ? TargetType : 0; }
};

// The work of the picture at path with the job's options settings, for the output format of
// target (a run's, fixed at its start); the rest of the work's inputs keep their defaults.
PictureWork MakePictureWork(const QString& path, const JobSettings& settings,
                            const OutputTarget& target);

// The same for the output format of settings themselves (OutputTargetOf).
PictureWork MakePictureWork(const QString& path, const JobSettings& settings);

// The bytes of the picture's output file at path, of a Finished work: the work's own encoding
// when path is the output path that the work was encoded for (proposed), and otherwise the
// working picture encoded now for path, whose extension then chooses the format (a name typed
// in the replace question; a JPEG whose data is kept keeps it in a name of its format, and is
// decoded for another). A work whose own encoding failed is encoded again, so that the error
// names path. With a size limit the bytes are kept under it as EncodeWithinLimit does. Throws
// PictureError.
QByteArray OutputBytes(const PictureWork& work, const QString& path, bool proposed);

// How OutputBytes makes the bytes for path.
OutputEncoding OutputEncodingFor(const PictureWork& work, const QString& path, bool proposed);

// Reads and prepares the picture (Unreadable or Loaded); the extra sizes are Loaded from the
// same decode unless the picture is Unreadable.
void LoadPictureWork(PictureWork& work);

// Resizes, watermarks, applies the output options and encodes a Loaded picture (Finished).
void FinishPictureWork(PictureWork& work);

// Both, as a worker does them: loading, then the rest unless a replace question is due (the
// proposed output file exists, "replace all" has not been chosen and the output is not the
// picture's own source edited in place) or the work is cancelled; the same for each extra
// size, whose question is its own. Never throws.
void DoPictureWork(PictureWork& work) noexcept;
