#include "util/FileWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <cerrno>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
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

// The names of the temporary files: ".quillomar-" and 16 hexadecimal digits, ".tmp".
constexpr char kTemporaryPrefix[] = ".quillomar-";
constexpr char kTemporarySuffix[] = ".tmp";
constexpr int kTemporaryDigits = 16;

[[noreturn]] void Fail(const QString& path, int error) {
  throw FileWriteError(path, qt_error_string(error), error);
}

// A temporary file beside the target, created exclusively. Its name is short, so that a
// target name at the file system's length limit still gets one; the rename then reports the
// target's own problem.
int CreateTemporary(const QString& path, QByteArray* temporary) {
  const QString folder = QFileInfo(path).path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    *temporary =
        QFile::encodeName(folder + QLatin1Char('/') + QLatin1String(kTemporaryPrefix) +
                          QStringLiteral("%1").arg(QRandomGenerator::global()->generate64(),
                                                   kTemporaryDigits, 16, QLatin1Char('0')) +
                          QLatin1String(kTemporarySuffix));
    const int fd = ::open(temporary->constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // Locked while it is written, so that a run cleaning the folder of leftovers passes it over.
    if (fd >= 0) ::flock(fd, LOCK_EX | LOCK_NB);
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

int RemoveLeftoverTemporaries(const QString& folder, const QDateTime& since) {
  static const QRegularExpression kName(QStringLiteral("^%1[0-9a-f]{%2}%3$")
                                            .arg(QRegularExpression::escape(kTemporaryPrefix))
                                            .arg(kTemporaryDigits)
                                            .arg(QRegularExpression::escape(kTemporarySuffix)));
  int removed = 0;
  const QStringList names = QDir(folder).entryList(
      {QLatin1String(kTemporaryPrefix) + QLatin1Char('*') + QLatin1String(kTemporarySuffix)},
      QDir::Files | QDir::Hidden | QDir::System);
  for (const QString& name : names) {
    if (!kName.match(name).hasMatch()) continue;
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(name));
    // Opened without following a link, and tested on what was opened.
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat info {};
    const bool old = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                     QDateTime::fromMSecsSinceEpoch(qint64(info.st_mtim.tv_sec) * 1000 +
                                                    info.st_mtim.tv_nsec / 1000000) < since;
    // A write in progress holds the lock.
    if (old && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(path.constData()) == 0) ++removed;
    ::close(fd);
  }
  return removed;
}

#else

// QSaveFile names its temporary files itself, and removes them.
int RemoveLeftoverTemporaries(const QString&, const QDateTime&) { return 0; }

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
