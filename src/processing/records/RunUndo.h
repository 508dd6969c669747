#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Taking a run back by its journal (RunJournal.h), newest step first: a file the run created is
// removed only while it is exactly what the run wrote (size, modification time, SHA-256 of the
// content); a file the run replaced is put back from the Trash over the run's output, again only
// while that output is unchanged; folders the run made are removed when they are empty again,
// and so are the temporary files a killed run left in its folders. The journal is then marked
// undone, and a second undo of it changes nothing.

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
  QString Path;
  QString Detail;  // why, for Kept, Missing and Failed
};

struct UndoReport {
  QString Journal;
  QString Started;          // the run's start, as its journal records it
  QString AlreadyUndoneAt;  // not empty: the run was undone before, and nothing was done now
  QList<UndoItem> Items;    // newest step first
  int DamagedLines = 0;     // journal lines that could not be read
  QStringList Notes;        // what else undo could not do (a journal it could not mark)

  int Count(UndoItem::What what) const;
  // Every file taken back and nothing left that the run changed.
  bool Complete() const;
};

// Takes back the run of the journal at journalPath. Throws QuillomarError when the journal
// cannot be read at all; everything else is reported in the items and notes.
UndoReport UndoRun(const QString& journalPath);

// The report as lines of text: one per file ("removed /out/a.jpg", "restored ...", "kept ...
// (changed since the run)", "missing ..."), then the summary line.
QStringList UndoReportLines(const UndoReport& report);
// The summary line: "Undo of the run of <start>: 3 removed, 2 restored, 1 kept, 0 missing."
// or, for a run undone before, that nothing was done.
QString UndoSummary(const UndoReport& report);
