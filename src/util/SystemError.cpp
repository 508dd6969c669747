/*
 * Turns errno values into the system's text and writes buffers whole, repeating short or
 * interrupted writes, so callers can report why a write failed.
 */
#include "util/SystemError.h"

#include <cerrno>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

QString SystemErrorText(int err) {
  if (err == 0) return QStringLiteral("the system gave no reason");
  return qt_error_string(err);
}

int WriteWhole(QFileDevice& file, const QByteArray& bytes) {
  const char* data = bytes.constData();
  qint64 left = bytes.size();
#ifdef Q_OS_UNIX
  // A file that is not open gives -1, which is reported as EBADF.
  const int fd = file.handle();
  if (fd < 0) return EBADF;
  return WriteToDescriptor(fd, data, left);
#else
  while (left > 0) {
    // Cleared first so that a failure which leaves errno unset reports EIO.
    errno = 0;
    const qint64 n = file.write(data, left);
    if (n < 0) return errno != 0 ? errno : EIO;
    if (n == 0) return ENOSPC;
    data += n;
    left -= n;
  }
#endif
  return 0;
}

int WriteToDescriptor(int fd, const char* data, qint64 size) {
  while (size > 0) {
#ifdef Q_OS_WIN
    // _write takes an unsigned count, so each call is capped at 1 << 30 bytes.
    const int n = ::_write(fd, data, static_cast<unsigned>(qMin<qint64>(size, 1 << 30)));
#else
    const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
#endif
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return ENOSPC;
    data += n;
    size -= n;
  }
  return 0;
}
