#pragma once

#include <QString>
#include <QStringList>

#include "processing/DetailsLines.h"

class BatchHost;
class ProcessLog;

// The refusals and the completion question of a run, as the user sees them.
extern const QString kNoOutputFolderMessage;
extern const QString kSameAsSourceMessage;
extern const QString kRunFinishedQuestion;

// The question at the end of a completed run over pictureCount pictures. failed and damaged hold
// a line each ("NAME: why") for the pictures that could not be processed and for those written
// from damaged files; when there are any, they stand between the question's two sentences (at
// most ten, then how many more), so that a run which left pictures out never reads as a plain
// success. Without them it is kRunFinishedQuestion.
QString RunFinishedQuestion(const QStringList& failed, const QStringList& damaged,
                            int pictureCount);

// What a run works on.
struct BatchJob {
  QStringList Paths;          // the picture list's paths, in list order
  QString SourceFolder;       // folder (with the final separator) of the last folder scan or file
                              // dialog, whose sub-folders are mirrored; may be empty
  ProcessLog* Log = nullptr;  // receives a record per written file; may be null
  int Jobs = 0;               // pictures worked on at once; 0 for one per core
  // The picture work never runs on the calling thread, even with one job, so that a window's
  // thread only commits pictures and waits in BatchHost::WaitWhileWorking between them. With
  // more than one job it never does anyway.
  bool KeepCallerFree = false;
  // Editing in place: the destination may be the source folder, and a picture whose output is
  // its own source file replaces it without a question. Otherwise such a file is replaced only
  // by the answer Replace to the question about that very picture. A file that the run has
  // written is replaced only by that answer, in place or not.
  bool InPlace = false;
  // Bytes of decoded pictures that may be in work at once (0: DefaultMemoryBudget()). The next
  // picture is held back while it would pass this; one picture always proceeds.
  qint64 MemoryBudget = 0;
};

// How a run ended, and what it did. Every picture of the list is counted once.
struct BatchOutcome {
  enum class End {
    Refused,      // the start checks refused the run; nothing was processed
    Completed,    // every picture was handled
    Interrupted,  // Abort, or the answer Cancel
    Stopped       // an error that every further picture would meet (the disk is full, the
                  // destination vanished or became read-only, an option without a value)
  };
  End How = End::Refused;
  int Written = 0;       // output files that exist after writing
  int Failed = 0;        // pictures missing, not supported, unreadable, or not written
  int Skipped = 0;       // pictures left unwritten by the replace answer, or kept as sources
  int NotProcessed = 0;  // pictures the run did not reach
  int Damaged = 0;       // pictures written from a damaged source, as far as it could be read
  QString StopReason;    // Stopped: the message shown, naming the cause
};

// The message shown when a run stops on an error of the whole run: the cause, then that the run
// has stopped.
QString RunStoppedMessage(const QString& cause);

// The file that the answer Rename writes: the typed name, without its leading and trailing
// blanks and made a plain file name (SafeFileName), in the folder of the existing output file
// existingPath. The name is taken as typed, extension included. Empty when typed is blank: a
// cleared name names no file, and the picture is skipped.
QString RenamedOutputPath(const QString& existingPath, const QString& typed);

// Runs the job: checks the destination, then reads every picture of the list in order,
// prepares, names, resizes, watermarks, converts and writes it into the destination folder
// (mirroring the source folder's sub-folders), asks before replacing an existing file, and logs
// each written file. It talks to the world only through host, asking it for the settings
// afresh at each step. After a complete run it asks whether to open the output folder.
//
// The destination is refused when it is the source folder under any spelling (compared as
// folders, not as texts), unless the job edits in place. A source picture of the run, and a file
// the run has written, are never replaced on a blanket answer, nor is a file the run has written
// replaced in place (see ReplaceQuestion::Existing).
//
// Errors: an error that belongs to one picture (missing, unreadable, too large, cannot be
// encoded, a name the file system refuses) is reported in that picture's details lines with
// its file and reason; the picture counts as failed and the run goes on. An error that every
// further picture would meet ends the run (End::Stopped): the end clean-up runs (questions
// hidden, progress 0 and hidden), then host.ShowError shows RunStoppedMessage of the cause.
// Every output is written through a temporary file, so a failed write never damages an
// existing file and leaves nothing behind.
BatchOutcome RunBatch(BatchHost& host, const BatchJob& job);

// The memory budget of a run when the job sets none: a quarter of the physical memory (the
// work on a picture needs about twice its decoded size at its peak), at least 256 MB.
qint64 DefaultMemoryBudget();
