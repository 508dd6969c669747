#pragma once

#include <QHash>
#include <QPointF>
#include <QString>
#include <QStringList>

class MemoryGate;
class ProcessLog;

// What a run works on.
struct BatchJob {
  QStringList Paths;          // the picture list's paths, in list order
  QString SourceFolder;       // folder (with the final separator) of the last folder scan or file
                              // dialog, whose sub-folders are mirrored; may be empty
  ProcessLog* Log = nullptr;  // receives a record per written file; may be null
  int Jobs = 0;               // pictures worked on at once; 0 for one per core
  // The slow steps of a commit (a read for the replace question, the work left after it, the
  // write) never run on the calling thread, even with one job, so that a window's thread only
  // commits pictures and waits in BatchHost::WaitWhileWorking between them. The picture work
  // itself always runs on the run's workers.
  bool KeepCallerFree = false;
  // The host shows each working picture (BatchHost::ShowWorkingPicture): a JPEG whose data goes
  // out as it is, which needs no decode, is decoded reduced for it. Without it such a picture
  // is not shown.
  bool ShowsPictures = false;
  // Editing in place: the destination may be the source folder, and a picture whose output is
  // its own source file replaces it without a question. Otherwise such a file is replaced only
  // by the answer Replace to the question about that very picture. A file that the run has
  // written is replaced only by that answer, in place or not.
  bool InPlace = false;
  // Bytes that the work of the pictures in work may hold at once, each counted by its
  // WorkMemoryEstimate (0: DefaultMemoryBudget()). The next picture is held back while it would
  // pass this; one picture always proceeds.
  qint64 MemoryBudget = 0;
  // A budget shared with the rest of the process instead (the window's, WindowMemory()); null
  // for a budget of the run's own.
  MemoryGate* Memory = nullptr;
  // Where the run keeps its journal (RunJournal.h): every file it creates and replaces, and
  // every folder it makes, so that it can be undone. Empty: no journal (tests of other things).
  QString JournalFolder;
  // A file that the run replaces is not kept in the Trash, whatever "TrashReplaced" says (the
  // command line's --no-trash).
  bool NoTrash = false;
  // The index of each picture of Paths in the whole list, when Paths is a share of a longer
  // list (or what is left of it). Then the running number of the rename template is the start
  // number plus that index, so that the shares of a list name every picture as one run over the
  // whole list would, and a picture that fails keeps its number; the start number advances past
  // the last index named. Empty: Paths is the whole list and the counter advances with every
  // picture named.
  QList<int> ListIndices;
  // Focal points set for pictures of the list (by path): the point a fill and crop keeps nearest
  // the middle of what it keeps, in shares of the picture's width and height (see
  // PictureWork::FocalPoint). A picture without one is cropped as "RsFocus" says.
  QHash<QString, QPointF> FocalPoints;
  // The settings file the run's settings, with the start number it leaves, are written to once
  // it ends (the command line's --save); the journal names it, so that undoing the run can put
  // the start number back there. Empty: none.
  QString SavedSettingsFile;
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

// The index in the whole list of the picture at position in job.Paths.
inline int ListIndexOf(const BatchJob& job, int position) {
  return job.ListIndices.isEmpty() ? position : job.ListIndices[position];
}
