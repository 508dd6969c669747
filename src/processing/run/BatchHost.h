#pragma once

#include <QFuture>
#include <QString>

#include "imaging/Picture.h"
#include "settings/JobSettings.h"

// The answers to the replace question, numbered as the replace dialog numbers them. Skip All
// skips this picture and every further existing output of the run without asking.
enum class ReplaceChoice {
  Replace = 1,
  ReplaceAll = 2,
  Skip = 3,
  Cancel = 4,
  Rename = 5,
  SkipAll = 6
};

// What the existing output file is to the run.
enum class ExistingFile {
  Other,          // a file the run neither reads nor wrote
  SourcePicture,  // the picture's own source file, or another picture of the list
  WrittenByRun    // a file this run has written, for an earlier picture
};

// What the run shows when an output file exists already.
struct ReplaceQuestion {
  QString ExistingPath;    // the output file that exists
  const Picture* Working;  // the picture in hand: loaded, metadata cleared, DPI changed
  QString SourcePath;      // the source file of the picture in hand
  QString NewName;         // proposed new name: the file name of ExistingPath
  // Unless Other, the existing file belongs to the run: a picture it reads (the output would
  // replace an original) or a file it wrote (the output would replace another picture's
  // result). The question is then asked even after Replace All, and only Replace writes over
  // the file; Replace All answered here skips the picture. The question says so, and its
  // default answer is Skip.
  ExistingFile Existing = ExistingFile::Other;
  // Whether a file the run replaces goes to the Trash first ("TrashReplaced" on, and the run
  // not told otherwise), so that undoing the run puts it back; otherwise it is lost.
  bool KeepsReplaced = false;
};

struct ReplaceAnswer {
  ReplaceChoice Choice = ReplaceChoice::Skip;
  QString NewName;  // the new-name text as typed (used by Rename)
};

// What became of one picture of the list. The run reports every picture once, in list order.
struct PictureResult {
  enum class Outcome {
    Written,      // the output file was written
    Skipped,      // left unwritten by the answer to the replace question, or kept as a source
    Failed,       // missing, unreadable, not supported, or its processing or writing failed
    NotProcessed  // the run ended (Abort, Cancel or an error of the whole run) before it
  };
  QString Source;        // the list entry's path
  int Index = -1;        // the picture's index in the whole list (BatchJob::ListIndices)
  bool Resumed = false;  // left because an earlier run wrote it (see RunReport.h)
  QString Output;        // the output path, once the run has named it
  Outcome What = Outcome::NotProcessed;
  QString Reason;    // why it was skipped or failed, naming the file
  QString Damage;    // the source is damaged: what its read lost (else empty); a
                     // written picture holds what could be read
  qint64 Bytes = 0;  // size of the written file
  int Frames = 1;    // frames the source holds; an output holds the first
  // Written: how the output was made ("kept its JPEG data", "turned losslessly", "recompressed
  // reversibly into JPEG XL", "re-encoded"), and why a JPEG source's data was not kept (or a
  // remark on how it was).
  QString Encoding;
  QString EncodingReason;
  // Written under a size limit: the quality chosen when it is below the job's own (else 0),
  // and the size the picture was made smaller to (else invalid).
  int LimitQuality = 0;
  QSize LimitScaled;
  int LimitEncodes = 0;             // encodes made for the limit, the first included (0: no limit)
  bool OutputIsSource = false;      // skipped because the output is a source picture
  bool OutputWrittenByRun = false;  // skipped because this run wrote the output file
};

// Everything a batch run needs from whoever watches it: the main window (dialogs), the
// command line (terminal) or a test (a recording fake). RunBatch talks to nothing else.
//
// Threads. RunBatch, and every call of the host below, run on the thread that called RunBatch:
// the window thread in the window, the main thread on the command line and in the tests. No
// host call is ever made from another thread, so the host needs no locking and may use its
// widgets directly. The picture work (read, DPI, resize, watermark, colour depth, encoding into
// memory) runs on the run's own worker threads, which never call the host and never wait for
// the window. Everything that commits (naming, the StartNo advance, questions, writing, file
// times, details lines, progress, the log) is done by RunBatch on the calling thread, in list
// order; with BatchJob::KeepCallerFree the slow parts of a commit (a read for the replace
// question, the work left after it, the write) run on a worker while RunBatch waits.
//
// Where RunBatch waits for a worker it calls WaitWhileWorking, so that a window can keep running
// its events there (paint, Hide, Abort, a preview tick between two pictures); ProcessPendingEvents
// marks the fixed points where a window lets its pending events run once. Abort is noticed
// before the next picture. An event handled during the wait must not start another run.
class BatchHost {
 public:
  virtual ~BatchHost() = default;

  // The job's options as they are now; the run asks afresh at each step that uses them.
  virtual JobSettings Settings() = 0;
  // Selects a choice field's item (the run selects the first filter when none is selected).
  virtual void SetChoice(JobField field, int index) = 0;
  // Raises "StartNo" by one (it stays at its maximum).
  virtual void AdvanceStartNo() = 0;

  // The details box: add one line, count, clear, repaint at once.
  virtual void AddDetailsLine(const QString& line) = 0;
  virtual int DetailsLineCount() = 0;
  virtual void ClearDetails() = 0;
  virtual void RepaintDetails() = 0;

  // The progress display: percent 0..100, show (not modal), hide.
  virtual void SetProgress(int percent) = 0;
  virtual void ShowProgress() = 0;
  virtual void HideProgress() = 0;

  // Lets pending events run once; an Abort request is noticed before the next picture.
  virtual void ProcessPendingEvents() = 0;
  // Returns once done has finished: the worker's work on the picture the run needs next. A
  // window runs its events meanwhile (a local event loop, quit by a QFutureWatcher's finished
  // signal); the terminal and the tests may simply wait, which is what this default does.
  // done may have finished already; return at once or after one round of events then.
  virtual void WaitWhileWorking(QFuture<void> done) { done.waitForFinished(); }
  virtual bool AbortRequested() = 0;
  virtual void ClearAbortRequest() = 0;

  // Asks what to do about an existing output file (modal).
  virtual ReplaceAnswer AskReplace(const ReplaceQuestion& question) = 0;
  // Hides the replace question if it is still shown.
  virtual void HideReplace() = 0;

  // A refusal with the error icon and OK.
  virtual void ShowError(const QString& message) = 0;
  // A question with the confirmation icon and Yes/No; true for Yes.
  virtual bool AskYesNo(const QString& question) = 0;
  // Whether the run may offer (AskYesNo) to create a missing output folder: a window does; the
  // command line refuses the run naming the folder.
  virtual bool OffersToCreateFolders() const { return false; }
  // Opens a folder in the system's file browser.
  virtual void OpenFolder(const QString& folder) = 0;

  // The working picture, as read (and again once its colours changed), for a host that shows
  // it. The window does not: its destination view shows the highlighted row as written.
  virtual void ShowWorkingPicture(const Picture& picture) = 0;
  // After a refused start: brings the Output page into view and focuses the destination.
  virtual void ShowOutputPage() = 0;
  // After a completed run: brings the picture list page into view.
  virtual void ShowPictureListPage() = 0;

  // What became of a picture, after its details lines: for a list of failures, a report file
  // or standard error. Does nothing unless a host wants it. With extra sizes it comes once for
  // each output file of a picture.
  virtual void PictureFinished(const PictureResult& result) { (void)result; }
  // The run is done with the next picture of the list: every output of it has been reported
  // (PictureFinished), whatever became of them. Comes once for each picture the run took in
  // hand, in list order; not for the pictures an interrupted or stopped run never reached.
  // Does nothing unless a host counts the pictures done.
  virtual void PictureDone() {}
};
