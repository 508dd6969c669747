#pragma once

#include <QString>
#include <vector>

// One record of the processing log.
struct ProcessLogEntry {
  QString Time;
  QString Title;
  QString Description;

  bool operator==(const ProcessLogEntry&) const = default;
};

// The processing log: the records of written output files, oldest first, kept in a text file
// ("Log.dat" in AppDir), one record per line ending in CR LF:
//   "[" time "]" title-with-every-">"-doubled ">" description
// The log keeps itself small: after each record, the oldest records beyond those whose lines
// (line end included) first reach SizeLimit characters, counted from the newest, are dropped.
//
// Saving after each record appends the record's line to the file, which is not forced to the
// disk; the file is rewritten whole (the kept records only, through a temporary file synced to
// the disk and renamed over it) on the first record after SetFileName, when the appended lines
// would take the file past twice SizeLimit, and by Settle at the end of a run. The file on disk
// therefore always holds the kept records, newest last, perhaps after some older ones; a crash
// of the system can lose only lines appended since it was last rewritten, never older records.
class ProcessLog {
 public:
  static constexpr int kDefaultSizeLimit = 5000;

  // Points the log at path and reads the file when it exists (the records are replaced).
  void SetFileName(const QString& path);
  const QString& FileName() const { return Path; }

  bool Active = true;    // records are only added while active
  bool AutoSave = true;  // save the file after every change (a record: appended)
  int SizeLimit = kDefaultSizeLimit;

  // Appends a record, trims to the size limit and, with AutoSave, appends its line to the file
  // or rewrites the file. Nothing happens while the log is not active. Throws QuillomarError
  // when the file cannot be written.
  void Add(const QString& time, const QString& title, const QString& description);

  // Rewrites the file with the kept records when lines were appended since it was last written
  // whole, so that the records are on the disk and the trimmed ones gone. Throws
  // QuillomarError when the file cannot be written.
  void Settle();

  // Removes every record and, with AutoSave, leaves the file empty. Throws QuillomarError when
  // the file cannot be written.
  void Clear();

  // Writes every record to the file, replacing it, through a temporary file synced to the disk.
  // Throws QuillomarError on failure; does nothing when no file name is set.
  void Save() const;

  const std::vector<ProcessLogEntry>& Entries() const { return Records; }

  // The file line of a record, without the line end.
  static QString FormatLine(const ProcessLogEntry& entry);
  // The record of a file line; false for a line without the bracketed time.
  static bool ParseLine(const QString& line, ProcessLogEntry* entry);
  // The records of a whole file's text.
  static std::vector<ProcessLogEntry> ParseText(const QString& text);

  // The line of a record as the log viewer saves and prints it: "[time] title > description",
  // with blanks, and the title as it is (no doubling of ">").
  static QString ExportLine(const ProcessLogEntry& entry);
  // Every record's export line, oldest first, each ending in CR LF, in UTF-8.
  QByteArray ExportText() const;

 private:
  void Trim();
  // Appends the line of the newest record to the file; false when the file must be rewritten.
  bool AppendNewest();

  QString Path;
  std::vector<ProcessLogEntry> Records;
  // The characters in the file as this log last wrote it: -1 while unknown (the file is then
  // rewritten at the next save); AppendedSince is set once a line is appended after a rewrite.
  mutable qsizetype FileChars = -1;
  mutable bool AppendedSince = false;
};

// The current date and time as the log's time text: the system's short date, a blank, and
// the time with seconds.
QString LogTimeText();
