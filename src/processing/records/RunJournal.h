#pragma once

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

#include "util/Errors.h"
#include "util/FileIdentity.h"

// The journal of a run: what it did to the disk, so that the run can be taken back (RunUndo.h).
// One file per run in the program folder's "Journal" folder, named after the run's start in
// universal time and its process ("run-20261213-093012-345-4711.jsonl"), one JSON object a line.
// Every record is written with one system call before the step it describes becomes visible (a
// folder made, a file taking its name), so a run killed at any instant leaves a journal that covers
// everything it did; a reader tolerates a line cut short.
//
// The first line is always the "run" record: a file that does not begin with one is no journal,
// and undo refuses it without touching it.
//
// Records ("op"):
//   "run"     the start: "started" (local time, ISO 8601), "startedms" (milliseconds since
//             1970), "host", "pid", "folder" (the destination, absolute; undo touches no file
//             outside it), "startno" (the "StartNo" the run began with, when it renames) and
//             "settings" (the settings file the run's counter is saved to, when it is)
//   "folder"  "path": a folder the run is about to make
//   "write"   "path", "size", "sha256" (hex, of the bytes written): an output about to take its
//             name; "replaced" true when a file had the name, with "trash" and "trashinfo"
//             where that file was kept (absent when the run kept no copy), and that file's
//             identity when it was kept: "keptsize", "keptmtime" (milliseconds since 1970) and
//             "keptsha256" (absent when it could not be read)
//   "done"    "path", "mtime" (milliseconds since 1970): the output's times once set
//   "undid"   "step" (the number of the folder or write record, from 0), "path", "as"
//             ("removed" or "restored"): undo took that step back
//   "startno" "left": the "StartNo" the run left, when it differs from the one it began with
//   "undone"  "at": the run was taken back

// A journal that cannot be written: every further output would go unrecorded, so the run stops.
class JournalError : public QuillomarError {
 public:
  using QuillomarError::QuillomarError;
};

// The journals' folder in the program folder appDir (which ends with the separator).
QString JournalFolder(const QString& appDir);

// The newest journal of folder (by the start time in its name), empty files passed over; empty
// when there is none.
QString NewestJournal(const QString& folder);

// One output of a run, as its journal records it.
struct JournalEntry {
  enum class Kind { Folder, Output };
  Kind What = Kind::Output;
  QString Path;
  qint64 Size = -1;
  QByteArray Sha256;            // hex
  std::optional<qint64> MTime;  // milliseconds since 1970; absent when the run ended before
  bool Replaced = false;        // a file had the name
  QString TrashFile;            // where the replaced file was kept; empty: no copy kept
  QString TrashInfo;
  std::optional<ContentIdentity> Kept;  // the replaced file as it was kept; absent in journals
                                        // of earlier versions and when it was not kept
};

// What a journal file holds, read as far as it goes.
struct JournalContents {
  QString Started;  // the run's start, as recorded; empty when the first line is lost
  std::optional<qint64> StartedMs;  // the same in milliseconds since 1970, when recorded
  QString Host;                     // the machine the run ran on
  QString Destination;              // as recorded
  QList<JournalEntry> Entries;      // in the order of the run
  QHash<int, QString> TakenBack;   // Entries' indexes that an undo took back: "removed", "restored"
  QString UndoneAt;                // when it was taken back; empty when it was not
  std::optional<int> StartNo;      // the start number the run began with, when recorded
  std::optional<int> StartNoLeft;  // the start number it left, when it changed it
  QString SettingsFile;            // where that number was saved, when the run saved it
  int DamagedLines = 0;            // lines that are not a record (cut short, overwritten)
};

// Reads the records of a journal's bytes. A damaged line (not JSON, not an object, an unknown
// record, a field of the wrong kind) is counted and passed over; a "done" without its "write"
// too, and a second "run" record (journals run together). Never throws.
JournalContents ParseJournal(const QByteArray& bytes);

// Reads the journal file at path. Throws QuillomarError when it cannot be read, and when it does
// not begin with a "run" record ("<path> is not a run journal"); a journal longer than 256 MiB
// is read as far as that.
JournalContents ReadJournal(const QString& path);

// What undo appends to a journal it takes back: each step taken back, as soon as it is, so
// that an undo stopped half way and begun again knows what it did; then the "undone" record.
// The file is opened at the first record, for appending only.
class UndoJournal {
 public:
  explicit UndoJournal(const QString& path);
  UndoJournal(const UndoJournal&) = delete;
  UndoJournal& operator=(const UndoJournal&) = delete;

  // Step step of the journal's entries (path) was taken back, as "removed" or "restored".
  void TookBack(int step, const QString& path, const QString& as);
  // The run is taken back.
  void Undone();
  // Each throws JournalError when the record cannot be written, with the system's reason.

 private:
  void Append(const QByteArray& line);

  QFile File;
};

// The journal a run writes. Made at the run's start, so that undo of a run killed in its first
// write still finds the destination to clean; removed when the run ends without a change, so
// that "the last run" stays the last one that changed something.
class RunJournal {
 public:
  // A journal for a run into destination (made absolute), in folder (created when missing).
  RunJournal(const QString& folder, const QString& destination);
  // Removes the journal when it records no change.
  ~RunJournal();
  RunJournal(const RunJournal&) = delete;
  RunJournal& operator=(const RunJournal&) = delete;

  // The file; empty until the first record.
  QString Path() const { return File.fileName(); }

  // Makes the journal file with its "run" record: startNo, the start number the run begins
  // with (-1: none), settingsFile, the file the run's settings are saved to afterwards (empty:
  // none).
  void Begin(int startNo = -1, const QString& settingsFile = {});
  // The start number the run left, once it ends; not a change of the disk.
  void StartNoLeft(int startNo);
  // A folder the run is about to make.
  void MakingFolder(const QString& path);
  // An output about to take its name with bytes, replacing a file when replacing; kept is
  // where the replaced file was kept (both names empty when no copy was kept), keptIdentity
  // what that file held.
  void Writing(const QString& path, const QByteArray& bytes, bool replacing,
               const QString& keptFile, const QString& keptInfo,
               const std::optional<ContentIdentity>& keptIdentity);
  // The output's modification time once its times are set.
  void Written(const QString& path, qint64 mtimeMs);
  // Each throws JournalError when the record cannot be written, with the system's reason.

 private:
  void Append(const QByteArray& line);

  QString Folder;
  QString Destination;
  QFile File;
  int Changes = 0;  // records after the "run" record
};
