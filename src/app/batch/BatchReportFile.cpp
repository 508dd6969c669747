/*
 * Writes the report through a raw file descriptor under a QIODevice, so each line reaches the
 * system at once and a failed write carries the system's own reason. Create opens the descriptor
 * and then opens the device unbuffered, so every write goes straight to writeData, which hands the
 * whole block to WriteToDescriptor. Finish syncs and closes the file and reports the first
 * failure, while close only drops the descriptor and reports nothing.
 */
#include "app/batch/BatchReportFile.h"

#include <fcntl.h>

#include <QFile>
#include <cerrno>

#include "util/SystemError.h"

#ifdef Q_OS_WIN
#include <io.h>
#include <sys/stat.h>
#else
#include <unistd.h>
#endif

namespace {

int OpenForWriting(const QString& path) {
#ifdef Q_OS_WIN
  return ::_wopen(reinterpret_cast<const wchar_t*>(path.utf16()),
                  _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
  int fd = -1;
  do {
    // Retries an open that a signal interrupted; O_CLOEXEC keeps the descriptor out of any child
    // process.
    fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
#endif
}

}  // namespace

ReportFile::~ReportFile() { close(); }

bool ReportFile::Create(const QString& path) {
  // Drops any file opened by an earlier Create first, so its descriptor is not left open.
  close();
  FilePath = path;
  Fd = OpenForWriting(path);
  if (Fd < 0) {
    setErrorString(qt_error_string(errno));
    return false;
  }
  return open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

qint64 ReportFile::writeData(const char* data, qint64 size) {
  if (Fd < 0) return -1;
  if (const int error = WriteToDescriptor(Fd, data, size)) {
    setErrorString(qt_error_string(error));
    return -1;
  }
  return size;
}

QString ReportFile::Finish(const QString& earlier) {
  QString failure = earlier;
  if (Fd >= 0) {
#ifndef Q_OS_WIN
    // A full disk may be noticed only here; a device without a disk (a pipe, /dev/null) has
    // nothing to flush.
    if (failure.isEmpty() && ::fsync(Fd) != 0 && errno != EINVAL) failure = qt_error_string(errno);
    // An EINTR from close is not counted as a failure.
    if (::close(Fd) != 0 && failure.isEmpty() && errno != EINTR) failure = qt_error_string(errno);
#else
    ::_close(Fd);
#endif
    Fd = -1;
  }
  QIODevice::close();
  return failure;
}

void ReportFile::close() {
  if (Fd >= 0) {
#ifdef Q_OS_WIN
    ::_close(Fd);
#else
    ::close(Fd);
#endif
    Fd = -1;
  }
  if (isOpen()) QIODevice::close();
}
