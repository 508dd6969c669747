#include "util/FileWrite.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <QSaveFile>
#endif

FileWriteError::FileWriteError(const QString& path, const QString& reason, int systemError)
    : QuillomarError(QStringLiteral("Cannot write %1: %2").arg(path, reason)),
      FilePath(path),
      Why(reason),
      Errno(systemError) {}

#ifdef Q_OS_UNIX

namespace {

[[noreturn]] void Fail(const QString& path, int error) {
  throw FileWriteError(path, qt_error_string(error), error);
}

// A temporary file beside the target, created exclusively. Its name is short, so that a
// target name at the file system's length limit still gets one; the rename then reports the
// target's own problem.
int CreateTemporary(const QString& path, QByteArray* temporary) {
  const QString folder = QFileInfo(path).path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    *temporary = QFile::encodeName(
        folder + QStringLiteral("/.quillomar-%1.tmp")
                     .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0')));
    const int fd = ::open(temporary->constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

void WriteFileReplacing(const QString& path, const QByteArray& bytes) {
  const QByteArray target = QFile::encodeName(path);
  QByteArray temporary;
  const int fd = CreateTemporary(path, &temporary);
  if (fd < 0) Fail(path, errno);

  int error = 0;
  struct stat existing {};
  if (::stat(target.constData(), &existing) == 0 && S_ISREG(existing.st_mode))
    ::fchmod(fd, existing.st_mode & 07777);
  const char* data = bytes.constData();
  qsizetype left = bytes.size();
  while (left > 0 && !error) {
    const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
    if (n < 0) {
      if (errno != EINTR) error = errno;
    } else if (n == 0) {
      error = EIO;
    } else {
      data += n;
      left -= n;
    }
  }
  // Flushed before the rename, so that a crash never leaves the target empty; a file system
  // that delays its allocation reports a full disk here.
  if (!error && ::fsync(fd) != 0 && errno != EINVAL) error = errno;
  if (::close(fd) != 0 && !error && errno != EINTR) error = errno;
  if (!error && ::rename(temporary.constData(), target.constData()) != 0) error = errno;
  if (error) {
    ::unlink(temporary.constData());
    Fail(path, error);
  }
}

bool CanWriteInFolder(const QString& folder) {
  return QFileInfo(folder).isDir() && ::access(QFile::encodeName(folder).constData(), W_OK) == 0;
}

#else

bool CanWriteInFolder(const QString& folder) {
  const QFileInfo info(folder);
  return info.isDir() && info.isWritable();
}

void WriteFileReplacing(const QString& path, const QByteArray& bytes) {
  QSaveFile out(path);
  if (out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit()) return;
  const int error = out.error() == QFileDevice::ResourceError ? ENOSPC : 0;
  throw FileWriteError(path, out.errorString(), error);
}

#endif
