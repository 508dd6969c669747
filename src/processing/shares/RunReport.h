#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include "processing/run/BatchHost.h"

// The report of a run: one JSON line per picture, so that the reports of several processes
// over shares of one list concatenate into one report, and a later run can skip what an
// earlier one wrote.
//
// A line: {"bytes":N,"index":I,"modified":MS,"outcome":"written"|"skipped"|"failed"|
// "not processed","output":...,"reason":...,"source":...}, with "damage":... for a picture
// read from a damaged file, "frames":N for an output written from the first of its source's N
// frames (an animation, a multi-page file), "encoding":... for a written output (how it was
// made: "kept its JPEG data", "turned losslessly", "recompressed reversibly into JPEG XL",
// "re-encoded") with "encoding_reason":... where a JPEG source's data was not kept (or a remark
// on how it was), and "resumed":true for a picture left because an earlier run wrote it. "index"
// is the picture's place in the whole list, "modified" the output file's modification time in
// milliseconds since 1970 (UTC) when it was written or resumed.

// The outcome's name in a report line.
QString OutcomeName(PictureResult::Outcome outcome);

// The report line of result (with its final newline); modified is left out when negative.
QByteArray ReportLine(const PictureResult& result, qint64 modified);

// The modification time of the file at path in milliseconds since 1970; -1 when it has none.
qint64 ModifiedTimeOf(const QString& path);

// An output that an earlier run recorded as written, or as kept (its line "skipped": an
// existing file was left there and nothing written).
struct WrittenRecord {
  QString Output;
  qint64 Bytes = 0;
  qint64 Modified = -1;
  bool Kept = false;
};

// A picture that an earlier report records as written: a record per output line, in the
// report's order (the main output, then the extra sizes), which tells a picture whose lines
// were cut short from a whole one.
struct EarlierPicture {
  QList<WrittenRecord> Outputs;
};

// What earlier reports say was written, by source path. The lines of one picture's outputs (one,
// or one per output with extra sizes) follow one another with the same source and index; the
// picture counts as written only when none of its outputs failed or was left unprocessed, so
// that a later run makes them all. Where reports disagree, the last picture written whole
// counts.
struct EarlierRuns {
  QHash<QString, EarlierPicture> Written;
  QStringList Warnings;  // damaged or cut-short reports, read as far as they went
};

// Reads the reports at paths. A line that is not a report line, and a last line cut short,
// are warnings; the lines before them count. Throws QuillomarError ("Cannot read the report
// PATH: reason") for a report that cannot be opened or read: a run that resumed from less than
// it was given would make again, and replace, what was written.
EarlierRuns ReadEarlierRuns(const QStringList& paths);

// Whether the recorded output still exists as it was written: a file with the recorded size
// and modification time.
bool StillWritten(const WrittenRecord& record);
// Whether an earlier picture with outputs output files (the main output and the extra sizes)
// is there as written: it has a line for each of them, it wrote one at least, and each output
// it wrote still exists as written.
bool StillWritten(const EarlierPicture& picture, int outputs);
