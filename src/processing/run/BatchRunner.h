#pragma once

// The inside of RunBatch (BatchRun.h): the class of one run, shared by the files that
// implement it (BatchRun.cpp: the loop and the steps of each picture; BatchCommit.cpp: the
// existing-output decision, the write of an output and the errors of a picture). Nothing else
// includes it.

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <exception>
#include <functional>
#include <optional>

#include "processing/records/RunJournal.h"
#include "processing/run/BatchHost.h"
#include "processing/run/BatchJob.h"
#include "processing/run/PictureQueue.h"
#include "processing/run/RunTally.h"
#include "processing/work/DetailsLines.h"
#include "processing/work/ExtraOutputs.h"
#include "processing/work/OutputNaming.h"
#include "processing/work/PictureWork.h"

// Hides the run's displays however the run ends, once the run has shown them.
class EndCleanup {
 public:
  explicit EndCleanup(BatchHost& host) : Host(host) {}
  ~EndCleanup() {
    try {
      HideDisplays();
    } catch (...) {
    }
  }
  void Arm() { Armed = true; }
  void HideDisplays() {
    if (!Armed) return;
    Armed = false;
    Host.HideReplace();
    Host.SetProgress(0);
    Host.HideProgress();
  }

 private:
  BatchHost& Host;
  bool Armed = false;
};

// Ends a run: an error that every further picture would meet, with its cause.
struct RunStop {
  QString Cause;
};

// One run: the coordinating loop over the list, in list order. The picture work of each
// picture (PictureWork.h) may be done ahead on worker threads (PictureQueue); everything that
// commits (the details lines, names, the counter, questions, writing, file times, progress and
// the log) happens here, in list order, so that a run says and writes the same whatever the
// number of pictures worked on at once.
class BatchRunner {
 public:
  BatchRunner(BatchHost& host, const BatchJob& job)
      : Host{host}, Job{job}, Cleanup{host}, Tally{host} {}

  BatchOutcome Run();

 private:
  // The run itself; Run adds the start number it left to the journal.
  BatchOutcome RunSteps();
  enum class Next { Continue, Stop };
  // What becomes of a picture whose output file may exist: written (to the path decided),
  // left (finished as skipped, with its line), or the run cancelled at it.
  enum class Decision { Write, Left, Cancel };
  enum class Confirmed { Write, Skip, SkipAll, KeepRunFile, Cancel };

  bool StartAllowed();
  // The run's own choices, the displays, the output format and the queue, before the first
  // picture.
  void Prepare();
  Next ProcessPicture(int index);
  // Steps before the picture is read: a path that is no file fails; the file time, the details
  // box, the readable extension. False when the picture has failed.
  bool Admitted(const QString& path, PictureResult& result);
  // Shows the load lines of the work and the picture as loaded. False when the picture failed.
  bool Loaded(const PictureWork& work, PictureResult& result);
  // Makes the picture's sub-folder below the destination when it is missing, and names the
  // output of the picture at listIndex in the whole list (the counter advances when renaming);
  // *number receives the running number used, which the picture's extra sizes share.
  QString NameOutput(const PictureWork& work, int listIndex, int* number);
  // Makes the sub-folder of an extra output when it is missing and names it with the picture's
  // running number (the counter does not advance again).
  QString NameExtraOutput(const PictureWork& extra, const OutputTarget& target, int number);
  // Writes the extra sizes of a picture whose main output has been dealt with; Stop when the
  // run was cancelled at one. *committed is set when any of them reached its write.
  Next CommitExtras(PictureWork& work, const PictureResult& mainResult, int number,
                    bool* committed);
  // The existing-output decision for outputPath (which the answer Rename changes).
  Decision DecideExisting(const PictureWork& work, PictureResult& result, QString& outputPath);
  // The picture the replace question shows: as read and prepared (metadata, resolution).
  Picture PictureForQuestion(const PictureWork& work);
  // Asks about an existing output file; may change outputPath (Rename).
  Confirmed ConfirmReplace(const QString& path, const Picture& picture, ExistingFile existing,
                           QString* outputPath);
  // The rest of the picture work, done now when a question held it back, and its lines. False
  // when the picture failed.
  // show: the destination view shows the picture when its colours changed (the main output).
  bool Worked(PictureWork& work, PictureResult& result, bool show);
  // Writes one output file: the worker's bytes when the path is the one proposed, otherwise
  // encoded here for the path; then its file times, its details line and its log record.
  // False when the picture failed.
  bool CommitOutput(const PictureWork& work, PictureResult& result, const QString& outputPath,
                    const QString& proposedPath);
  // Called once an output's bytes are on the disk, before they take the name: keeps a file
  // that has the name in the Trash (when the run keeps replaced files) and records the write
  // in the journal. Throws: the output is then not written.
  void BeforeOutputRename(const QString& path, const QByteArray& bytes, bool replacing,
                          bool keepReplaced);
  // Whether a file the run replaces is kept in the Trash ("TrashReplaced", unless the job says
  // NoTrash), as the settings are now.
  bool KeepsReplacedFiles();
  // Makes the missing levels of relative below the destination, each recorded first.
  void MakeSubfolder(const QString& relative);
  // The separator after a written picture, the pending-events point and the progress.
  void EndPicture(int index);

  // A work order for the entry, with the options as they are now.
  PictureWork MakeWork(int index);
  // The output path that a worker may know ahead, for a source file type: empty when renaming
  // (the counter is known only at the commit).
  std::function<QString(int)> ProposedPathFunction(const OutputTarget& target, const QString& path,
                                                   const JobSettings& settings) const;
  // Empties the details box when it holds more than its limit, before a picture's lines.
  void ClearFullDetails();
  void ShowLines(const QList<DetailsLine>& lines);
  // An error of a picture's steps: the headline and the error's text (and the separator when
  // asked), the picture failed; throws RunStop when every further picture would meet it too.
  void HandleError(PictureResult& result, const QString& headline, const std::exception_ptr& error,
                   bool separator);
  // The cause that ends the run when error would meet every further picture; empty when it
  // belongs to this picture alone.
  QString RunWideCause(const std::exception& error) const;
  BatchOutcome Interrupted(int firstNotProcessed);
  BatchOutcome Stopped(int firstNotProcessed, const QString& cause);
  // Reports the outputs of the picture in hand that have no result yet, so that every output
  // file has its line however the picture ended: after a failure before the outputs were
  // named, failed for the same reason; after a cancel or a stop, what (not processed) with
  // reason, each with its path when the picture was named.
  void FinishOutputsLeft(PictureResult::Outcome what, const QString& reason);
  int OutputCount() const { return 1 + static_cast<int>(Extras.size()); }

  BatchHost& Host;
  const BatchJob& Job;
  EndCleanup Cleanup;
  RunTally Tally;
  // The destination folder (fixed by the start checks) and the output format (fixed before
  // the first picture).
  OutputTarget Target;
  // The extra sizes switched on, and their targets, fixed at the start.
  QList<ExtraOutput> Extras;
  QList<OutputTarget> ExtraTargets;
  std::atomic<bool> ReplaceAllChosen{false};
  bool SkipAllChosen = false;  // every further existing output is skipped unasked
  QDateTime FileTime;
  int FirstNumber = 0;              // the start number when the run began
  QSet<QString> SourceIdentities;   // FileIdentity of every picture of the list
  QSet<QString> WrittenIdentities;  // FileIdentity of every file this run has written
  // The run's start, and the folders it has written to: each is cleaned once of the temporary
  // files that a killed run left there.
  QDateTime Started;
  QSet<QString> CleanedFolders;
  std::optional<RunJournal> Journal;  // when the job keeps one
  // The picture in hand: its first result's place among the results told, and, once its main
  // output is named, what names the others.
  struct PictureInHand {
    int FirstLine = 0;
    QString Source;
    int ListIndex = -1;
    bool Named = false;
    QString MainPath;
    int Number = 0;
    int SourceType = 0;
  } InHand;
  // Last, so that it is destroyed first: its workers read ReplaceAllChosen until they stop.
  std::optional<PictureQueue> Queue;
};
