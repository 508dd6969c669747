#pragma once

#include <QString>
#include <QTextStream>

// quillomar-batch --undo [JOURNAL]: takes back the run of journal, or, when it is empty, the
// newest run of the program folder appDir. Prints a line per file and the summary on out, and
// what stops it on err. Exit status: 0 everything taken back (or the run was undone before),
// 1 some file kept, missing or not taken back, or a damaged journal, 2 no journal to read.
int UndoOnTerminal(const QString& appDir, const QString& journal, QTextStream& out,
                   QTextStream& err);
