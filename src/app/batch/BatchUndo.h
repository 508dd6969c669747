#pragma once

#include <QString>
#include <QTextStream>

// quillomar-batch --undo [JOURNAL]: takes back the run of journal, or, when it is empty, the
// newest run of the program folder appDir. Prints a line per file as it is done and the summary
// on out, and what stops it on err. Ctrl+C, SIGTERM and SIGHUP stop it after the file in hand,
// saying what is left. Exit status: 0 everything taken back (or the run was undone before),
// 1 some file kept, missing or not taken back, a damaged journal, or stopped by a signal,
// 2 no journal to read, or a file that is no run journal.
int UndoOnTerminal(const QString& appDir, const QString& journal, QTextStream& out,
                   QTextStream& err);
