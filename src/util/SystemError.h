#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

// The system's own words for a failure, for messages that name a file and why it could not be
// written: "Cannot write the journal /app/Journal/run-....jsonl: No space left on device".
//
// QFileDevice::errorString() is no substitute: a write the system cuts short (a full disk, a
// file size limit) is not an error to Qt, whose text then stays "Unknown error".

// The text of the system error number err (an errno value) as the system gives it:
// "No space left on device", "File too large". For 0, that the system gave no reason.
QString SystemErrorText(int err);

// Writes all of bytes at the current position of the open file, by as many system calls as
// it takes (one, normally), going on after an interruption by a signal. Returns 0 when every
// byte was written, otherwise the system error number of the write that failed; a write that
// makes no progress counts as ENOSPC. Meant for unbuffered files (QIODevice::Unbuffered),
// whose bytes then are in the system's hands on return.
int WriteWhole(QFileDevice& file, const QByteArray& bytes);

// Writes size bytes at data to the open file descriptor fd, whole: the rest again after a
// write that the system cut short, until every byte is written or the system refuses. Returns
// 0, or the system's error number (ENOSPC for a full disk, also when the system writes nothing
// without saying why), for SystemErrorText.
int WriteToDescriptor(int fd, const char* data, qint64 size);
