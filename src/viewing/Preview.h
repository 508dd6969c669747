#pragma once

#include <QHash>
#include <QImage>
#include <QPointF>
#include <QString>

#include "imaging/Picture.h"
#include "settings/JobSettings.h"
#include "util/Errors.h"

// The destination preview: one picture put through the run's own steps and written in the
// output format, then read back, so that what is shown is the output as decoded from its file.

// What a preview takes from the window at the moment it is asked for.
struct PreviewJob {
  JobSettings Settings;  // the job's options
  QString AppDir;        // the program folder, ending with the separator: the temporary files
  QString SourceFolder;  // the folder whose sub-folders the run mirrors (may be empty)
  // Whether the source decoded by the last preview may be used again when the file has not
  // changed since (same path, size and modification time, decoded at the same reduction): a
  // change of the options then redraws without reading the file. The main window's preview
  // reuses it; the result viewer renders every picture from its file.
  bool ReuseSource = false;
  // Which output is shown: 0 the main output, N the extra size N (ExtraOutputs.h); an extra size
  // that is switched off shows the main output.
  int Output = 0;
  // Whether the temporary file is read back as a view's copy (ReadForScreen): the main window's
  // previews, which show the picture fitted into the view. The result viewer, which shows it at
  // any zoom, reads it whole.
  bool ScreenCopy = false;
  // The focal points set for pictures (by path), as the run takes them (BatchJob::FocalPoints).
  QHash<QString, QPointF> FocalPoints{};
};

struct PreviewResult {
  // The path under which the run would write the picture; empty when nothing was built (the
  // source is not an existing file or has an extension no reader reads).
  QString OutputPath;
  Picture Shown;         // the temporary file as read back (null when nothing was built), or
                         // with PreviewJob::ScreenCopy its copy for a view
  QSize WholeSize;       // the size of the picture in the temporary file, which Shown stands for
  QString TempPath;      // the temporary file of the output format (TempPicturePath)
  qint64 TempSize = -1;  // its size in bytes, -1 when nothing was written
  // What the output keeps of the source's metadata: "kept", "private removed" or "removed",
  // with ", stamped" where the job stamps an author or a copyright; "none" for a format that
  // stores none.
  QString Metadata;
  // What the resize did beyond scaling, in words ("borders trimmed, cropped around the
  // automatic focus, sharpened"; ResizeOutcome::Words); empty when nothing of it.
  QString Resize;
  // "sRGB" when the job converts the colours to sRGB ("ColorOutput"); empty otherwise.
  QString Colours;
  // How the output is made where a JPEG source keeps its data ("kept its JPEG data", "turned
  // losslessly", "recompressed reversibly into JPEG XL"); empty for a picture re-encoded.
  QString Encoding;
  // What the size limit chose ("quality 62, 148 KB", "quality 40 and 1200 × 800 (from 1600 ×
  // 1067), 149 KB"), or why the output cannot fit; empty without a limit or when the file
  // already fits at the job's own settings.
  QString SizeLimit;

  bool Built() const { return !OutputPath.isEmpty(); }
};

// folder (ending with the separator) + the output format's temporary file name ("Temp.jpg",
// "Temp.bmp", "Temp.png", "Temp.tif", "Temp.gif", "Temp.pcx", "Temp.tga", "Temp.webp",
// "Temp.avif", "Temp.jxl"), by the index of "OutputFormat" (any other index counts as JPG).
QString TempPicturePath(const QString& folder, int formatIndex);
// The temporary file a preview of job writes: in job.AppDir, for the job's output format.
QString TempPicturePath(const PreviewJob& job);

// Builds the preview of the picture at path as the run would write it, without anything a run
// does beyond the picture: it creates no folder, asks no question, advances no counter
// ("StartNo" names the output but stays as it is), sets no file time and writes no log. The
// steps are the run's: read (reduced already while decoding when the resize will reduce it),
// metadata and resolution, naming with the sub-folder, resize, watermark, colour depth and
// encoder options, encoding; the encoded picture is written to the output format's temporary
// file in job.AppDir ("Temp.jpg", ...), which is then read back, once the work's own pictures
// are let go. The work takes its share of the window's memory budget (WindowMemory, by its
// WorkMemoryEstimate) first, and waits while other work holds the budget.
//
// The settings are taken as a run's start makes them (NormalizedForRun: a "Filter" with nothing
// selected counts as "None").
// Throws QuillomarError (PictureError, FileWriteError, JobError) when a step fails: the source
// cannot be read (the text names it, then the reason on a line of its own), the options cannot be
// applied, or the temporary file cannot be written or read. Safe to call from any thread; calls
// that write the same temporary file take turns, so each reads back its own picture.
PreviewResult BuildPreview(const QString& path, const PreviewJob& job);

// The one-line description of a built preview: the picture read back (its whole size, also for
// a view's copy), with the size of the temporary file (see PictureInfoLine), "; metadata: "
// with what the output keeps of it, "; " with what the resize did beyond scaling, where it did
// something, then "; colours: sRGB" and "; output: " with the way a kept JPEG's data goes where
// they apply, and "; size limit: " with what the limit chose (PreviewResult::SizeLimit).
QString PreviewInfoLine(const PreviewResult& result);

// The error BuildPreview throws when the source cannot be read as a picture: its text names the
// file, then the reader's reason on a line of its own; Reason() is the reason alone.
class UnreadableSourceError : public QuillomarError {
 public:
  UnreadableSourceError(const QString& path, const QString& reason);
  const QString& Reason() const noexcept { return Why; }

 private:
  QString Why;
};

// A preview made ready for a view off the window thread: BuildPreview's result, the picture as
// the view draws it (DisplayImage; null for a picture a view draws piece by piece, see
// DrawnInPieces), or the text of the error that stopped it.
struct ReadyPreview {
  PreviewResult Result;
  QImage Display;
  QString Error;  // empty when the steps succeeded (Result may still be empty: see Built())
  // The reader's reason when the source itself could not be read (Error says so too, naming
  // the file); empty otherwise.
  QString Unreadable;
};

// BuildPreview and DisplayImage; never throws.
ReadyPreview MakeReadyPreview(const QString& path, const PreviewJob& job);

// Lets go of the source that the last preview decoded and kept for the next one (see
// PreviewJob::ReuseSource), for when the window is idle.
void ForgetKeptSource();

// The bytes of the kept source's pixels (0 when none is kept).
qint64 KeptSourceBytes();
