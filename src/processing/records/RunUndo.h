#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

struct JournalContents;

// Taking a run back by its journal (RunJournal.h), newest step first. Undo trusts a journal
// only as far as the disk bears it out, so that a damaged, edited or mixed-up journal never
// costs a file:
// - it touches nothing outside the run's destination, as the journal's first record names it
//   (and its sub-folders);
// - a file the run created is removed only while it is exactly what the run wrote (size,
//   modification time, SHA-256 of the content);
// - a file the run replaced is put back from the Trash over the run's output, again only while
//   that output is unchanged, and only from an entry of a Trash folder (files/NAME with its
//   info/NAME.trashinfo naming the path) that still holds the file the run kept there (its
//   size, time and hash as the journal recorded them when it was kept);
// - folders the run made are removed when they are empty again, and so are the temporary files
//   a killed run left in the destination's folders.
// Each step taken back is appended to the journal as it is done, so that an undo stopped half
// way (a signal) and begun again knows what it did; a whole undo marks the journal undone, and
// a second undo of it changes nothing.

struct UndoItem {
  enum class What {
    Removed,   // a created file, removed
    Restored,  // a replaced file, back under its name
    Kept,      // changed since the run: left as it is (a replaced file stays in the Trash)
    Missing,   // not there to take back: the output is gone, or the Trash no longer holds the
               // replaced file, or the run kept no copy of it
    Failed     // could not be removed or put back (the reason in Detail)
  };
  What Result = What::Missing;
  bool Folder = false;  // a folder the run made (its Path ends with the separator)
  QString Path;
  QString Detail;  // why, for Kept, Missing and Failed; how, for an unusual Restored
};

struct UndoReport {
  QString Journal;
  QString Started;          // the run's start, as its journal records it
  QString AlreadyUndoneAt;  // not empty: the run was undone before, and nothing was done now
  QList<UndoItem> Items;    // newest step first
  int DamagedLines = 0;     // journal lines that could not be read
  QStringList Notes;        // what else undo could not do (a journal it could not mark)
  bool Stopped = false;     // stopped on request before the end
  int FilesLeft = 0;        // when stopped: files of the run not looked at yet
  int FoldersLeft = 0;      // and folders

  // Files with that result; folders are counted apart.
  int Count(UndoItem::What what) const;
  int FolderCount(UndoItem::What what) const;
  // Every file taken back and nothing left that the run changed.
  bool Complete() const;
};

struct UndoOptions {
  // Asked before each file or folder; true stops the undo there (the one in hand is finished).
  std::function<bool()> StopRequested;
  // Told of each file's and folder's result as soon as it is known, in the report's order.
  std::function<void(const UndoItem&)> ItemDone;
};

// Takes back the run of the journal at journalPath. Throws QuillomarError when the journal
// cannot be read at all or is no run journal (it is not touched then); everything else is
// reported in the items and notes.
UndoReport UndoRun(const QString& journalPath, const UndoOptions& options = {});

// One file's line: "removed\t/out/a.jpg", "kept\t/out/b.jpg: changed since the run", ...
QString UndoItemLine(const UndoItem& item);
// The lines after the files' lines: damaged journal lines, notes, the summary line.
QStringList UndoClosingLines(const UndoReport& report);
// The report as lines of text: one per file (UndoItemLine), then the closing lines.
QStringList UndoReportLines(const UndoReport& report);
// The summary line: "Undo of the run of <start>: 3 removed, 2 restored, 1 kept, 0 missing."
// counting files, then the run's folders apart where there are any ("...; 1 folder removed.")
// or, for a run undone before, that nothing was done; for an undo stopped half way,
// "Interrupted: Undo of ...: 0 removed, 106 restored, 0 kept, 0 missing; 94 files left, not
// taken back yet: undo the run again to go on."
QString UndoSummary(const UndoReport& report);

// A journal's time ("2026-12-13T09:30:12") as the reports show it: "2026-12-13 09:30:12"; a text
// that is no such time as it stands.
QString JournalTimeText(const QString& recorded);

// The window's status line after an undo: "Undone: 3 files removed, 2 restored", with what was
// kept, missing or failed where there is any, and the folders removed.
QString UndoStatusText(const UndoReport& report);

// The start number to put back after undo of the run of contents, when current (the "StartNo"
// now) is still the one that run left and the undo took every file back; nothing otherwise.
std::optional<int> StartNoToRestore(const JournalContents& contents, const UndoReport& report,
                                    int current);
