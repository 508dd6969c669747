#pragma once

#include <QtGlobal>

// Writes size bytes at data to the open file descriptor fd, whole: the rest again after a
// write that the system cut short, until every byte is written or the system refuses. Returns 0,
// or the system's error number (errno: ENOSPC for a full disk, also when the system writes
// nothing without saying why), so that the caller can name the system's own reason
// (qt_error_string) where a QFile would say "Unknown error" for a write cut short.
int WriteToDescriptor(int fd, const char* data, qint64 size);
