#include "util/Trash.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <cerrno>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#endif

TrashError::TrashError(const QString& path, const QString& reason)
    : QuillomarError(QStringLiteral("Cannot keep %1 in the Trash: %2").arg(path, reason)) {}

namespace {

// Longer than any .trashinfo this program or a file manager writes.
constexpr qint64 kMaxTrashInfoBytes = 64 * 1024;

// The .trashinfo text: the original path percent-encoded ("/" kept), relative to the volume's
// top folder for a volume Trash, and the local time of trashing.
QByteArray TrashInfoText(const QString& recordedPath) {
  return "[Trash Info]\nPath=" + QUrl::toPercentEncoding(recordedPath, "/") + "\nDeletionDate=" +
         QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() +
         "\n";
}

// "a.jpg", "a.2.jpg", "a.3.jpg", ...
QString CandidateName(const QString& name, int number) {
  if (number == 1) return name;
  const int dot = name.lastIndexOf(QLatin1Char('.'));
  if (dot <= 0) return name + QLatin1Char('.') + QString::number(number);
  return name.left(dot) + QLatin1Char('.') + QString::number(number) + name.mid(dot);
}

// The Path of a .trashinfo text, percent-decoded; empty when it has none.
QString TrashInfoPath(const QByteArray& text) {
  if (!text.startsWith("[Trash Info]")) return {};
  for (const QByteArray& line : text.split('\n')) {
    const QByteArray trimmed = line.trimmed();
    if (trimmed.startsWith("Path="))
      return QUrl::fromPercentEncoding(trimmed.mid(static_cast<qsizetype>(sizeof "Path=") - 1));
  }
  return {};
}

// The user's number as a Trash folder's name carries it; empty where there is none.
QString UserNumber() {
#ifdef Q_OS_UNIX
  return QString::number(::getuid());
#else
  return {};
#endif
}

// The folder that relative .trashinfo paths of the Trash folder trash are relative to: the
// volume's top folder for ".Trash-UID" and ".Trash/UID"; empty for a data folder's "Trash",
// whose paths are absolute. ok is false when trash is no Trash folder of this user.
QString TrashTopFolder(const QString& trash, bool* ok) {
  const QFileInfo info(trash);
  const QString name = info.fileName();
  const QString uid = UserNumber();
  *ok = true;
  if (name == QLatin1String("Trash")) return {};
  if (!uid.isEmpty() && name == QStringLiteral(".Trash-") + uid) return info.path();
  if (!uid.isEmpty() && name == uid && QFileInfo(info.path()).fileName() == QLatin1String(".Trash"))
    return QFileInfo(info.path()).path();
  *ok = false;
  return {};
}

bool IsCleanAbsolute(const QString& path) {
  return !path.isEmpty() && !QDir::isRelativePath(path) && QDir::cleanPath(path) == path;
}

}  // namespace

TrashEntryState CheckTrashEntry(const TrashedFile& kept, const QString& originalPath) {
  using State = TrashEntryState;
  if (!IsCleanAbsolute(kept.FilePath) || !IsCleanAbsolute(kept.InfoPath))
    return State::NotATrashEntry;
  const QFileInfo file(kept.FilePath);
  const QString name = file.fileName();
  const QString files = file.path();
  if (name.isEmpty() || QFileInfo(files).fileName() != QLatin1String("files"))
    return State::NotATrashEntry;
  const QString trash = QFileInfo(files).path();
  if (kept.InfoPath != trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo"))
    return State::NotATrashEntry;
  bool isTrash = false;
  const QString top = TrashTopFolder(trash, &isTrash);
  if (!isTrash) return State::NotATrashEntry;

  if (!file.exists() && !file.isSymLink()) return State::Gone;
  if (file.isSymLink() || !file.isFile()) return State::OtherFile;
  const QFileInfo infoFile(kept.InfoPath);
  if (infoFile.isSymLink() || !infoFile.isFile() || infoFile.size() > kMaxTrashInfoBytes)
    return State::OtherFile;
  QFile info(kept.InfoPath);
  if (!info.open(QIODevice::ReadOnly)) return State::OtherFile;
  QString recorded = TrashInfoPath(info.read(kMaxTrashInfoBytes));
  if (recorded.isEmpty()) return State::OtherFile;
  if (QDir::isRelativePath(recorded)) {
    if (top.isEmpty()) return State::OtherFile;
    recorded = QDir(top).filePath(recorded);
  }
  return QDir::cleanPath(recorded) == QDir::cleanPath(originalPath) ? State::Holds
                                                                    : State::OtherFile;
}

#ifdef Q_OS_UNIX

namespace {

QString SystemText(int error) { return qt_error_string(error); }

QByteArray Native(const QString& path) { return QFile::encodeName(path); }

// The device of the nearest existing folder at or above path.
dev_t DeviceOfNearest(QString path, bool* found) {
  struct stat info {};
  for (int level = 0; level < 256; ++level) {
    if (::stat(Native(path).constData(), &info) == 0) {
      *found = true;
      return info.st_dev;
    }
    const QString parent = QFileInfo(path).path();
    if (parent == path) break;
    path = parent;
  }
  *found = false;
  return 0;
}

// The top folder of the volume that holds folder: the highest folder above it on the same
// device.
QString VolumeTop(const QString& folder, dev_t device) {
  QString top = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
  while (top != QLatin1String("/")) {
    const QString parent = QFileInfo(top).path();
    struct stat info {};
    if (::stat(Native(parent).constData(), &info) != 0 || info.st_dev != device) break;
    top = parent;
  }
  return top;
}

// Makes folder (and its parents) when missing; the last level private to the user.
void MakeFolder(const QString& forPath, const QString& folder) {
  struct stat info {};
  if (::stat(Native(folder).constData(), &info) == 0) {
    if (!S_ISDIR(info.st_mode))
      throw TrashError(forPath, QStringLiteral("%1 is not a folder").arg(folder));
    return;
  }
  const QString parent = QFileInfo(folder).path();
  if (parent != folder) MakeFolder(forPath, parent);
  if (::mkdir(Native(folder).constData(), 0700) != 0 && errno != EEXIST)
    throw TrashError(forPath,
                     QStringLiteral("cannot create %1: %2").arg(folder, SystemText(errno)));
}

// Throws as MakeFolder would, without making anything, and also for a folder that could not be
// written into: the nearest existing level must be a folder that takes new entries.
void CheckFolder(const QString& forPath, const QString& folder) {
  QString existing = folder;
  QString missing;  // the highest level that MakeFolder would make
  struct stat info {};
  while (::stat(Native(existing).constData(), &info) != 0) {
    const QString parent = QFileInfo(existing).path();
    if (parent == existing) return;
    missing = existing;
    existing = parent;
  }
  if (!S_ISDIR(info.st_mode))
    throw TrashError(forPath, QStringLiteral("%1 is not a folder").arg(existing));
  if (::access(Native(existing).constData(), W_OK | X_OK) != 0)
    throw TrashError(forPath,
                     missing.isEmpty()
                         ? QStringLiteral("cannot write in %1: %2").arg(existing, SystemText(errno))
                         : QStringLiteral("cannot create %1: %2").arg(missing, SystemText(errno)));
}

// Whether $topdir/.Trash is the administrator's shared Trash: a real folder with the sticky bit.
bool SharedTrashUsable(const QString& top) {
  struct stat info {};
  const QByteArray shared = Native(top + QStringLiteral("/.Trash"));
  return ::lstat(shared.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
         (info.st_mode & S_ISVTX) != 0;
}

struct TrashPlace {
  QString Folder;    // ends with "/"
  QString Relative;  // the top folder that .trashinfo paths are relative to; empty: absolute
};

// The Trash for the file at path, its folders made (with make false: only checked, as
// CheckFolder checks them).
TrashPlace TrashPlaceFor(const QString& path, bool make = true) {
  const auto prepare = [&](const QString& folder) {
    make ? MakeFolder(path, folder) : CheckFolder(path, folder);
  };
  const QString absolute = QFileInfo(path).absoluteFilePath();
  const QString folder = QFileInfo(absolute).path();
  struct stat target {};
  if (::stat(Native(folder).constData(), &target) != 0)
    throw TrashError(path, QStringLiteral("%1: %2").arg(folder, SystemText(errno)));

  QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
  if (dataHome.isEmpty() || QDir::isRelativePath(dataHome))
    dataHome = QDir::homePath() + QStringLiteral("/.local/share");
  const QString homeTrash = QDir::cleanPath(dataHome + QStringLiteral("/Trash"));
  bool found = false;
  const dev_t homeDevice = DeviceOfNearest(homeTrash, &found);
  if (found && homeDevice == target.st_dev) {
    prepare(homeTrash + QStringLiteral("/files"));
    prepare(homeTrash + QStringLiteral("/info"));
    return {homeTrash + QLatin1Char('/'), {}};
  }

  const QString top = VolumeTop(folder, target.st_dev);
  const QString uid = QString::number(::getuid());
  const QString topSlash = top == QLatin1String("/") ? top : top + QLatin1Char('/');
  QString trash;
  if (SharedTrashUsable(top)) {
    trash = topSlash + QStringLiteral(".Trash/") + uid;
    try {
      prepare(trash + QStringLiteral("/files"));
      prepare(trash + QStringLiteral("/info"));
    } catch (const TrashError&) {
      trash.clear();  // the shared Trash is not ours to use: the volume's own one instead
    }
  }
  if (trash.isEmpty()) {
    trash = topSlash + QStringLiteral(".Trash-") + uid;
    prepare(trash + QStringLiteral("/files"));
    prepare(trash + QStringLiteral("/info"));
  }
  return {trash + QLatin1Char('/'), topSlash};
}

// Copies the file at from to the new file to (created exclusively), flushed, with the
// permissions and times of from. Returns 0 or the system's error number; to is removed on error.
int CopyFile(const QByteArray& from, const QByteArray& to) {
  const int in = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno;
  struct stat info {};
  ::fstat(in, &info);
  const int out = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (out < 0) {
    const int error = errno;
    ::close(in);
    return error;
  }
  int error = 0;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n <= 0) break;
    for (ssize_t done = 0; done < n && !error;) {
      const ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
      if (w < 0 && errno != EINTR) error = errno;
      if (w > 0) done += w;
    }
    if (error) break;
  }
  if (!error) {
    ::fchmod(out, info.st_mode & 07777);
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    ::futimens(out, times);
    if (::fsync(out) != 0 && errno != EINVAL) error = errno;
  }
  if (::close(out) != 0 && !error && errno != EINTR) error = errno;
  ::close(in);
  if (error) ::unlink(to.constData());
  return error;
}

}  // namespace

QString TrashFolderFor(const QString& path) { return TrashPlaceFor(path).Folder; }

TrashedFile KeepInTrash(const QString& path) {
  const QString absolute = QFileInfo(path).absoluteFilePath();
  const TrashPlace place = TrashPlaceFor(absolute);
  const QString recorded = place.Relative.isEmpty() || !absolute.startsWith(place.Relative)
                               ? absolute
                               : absolute.mid(place.Relative.size());
  const QByteArray info = TrashInfoText(recorded);
  const QString name = QFileInfo(absolute).fileName();
  for (int number = 1; number < 10000; ++number) {
    const QString candidate = CandidateName(name, number);
    TrashedFile kept{
        place.Folder + QStringLiteral("files/") + candidate,
        place.Folder + QStringLiteral("info/") + candidate + QStringLiteral(".trashinfo")};
    // The .trashinfo is made first and exclusively: it reserves the name.
    const QByteArray infoPath = Native(kept.InfoPath);
    const int fd = ::open(infoPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0)
      throw TrashError(
          path, QStringLiteral("cannot create %1: %2").arg(kept.InfoPath, SystemText(errno)));
    const bool whole = ::write(fd, info.constData(), static_cast<size_t>(info.size())) ==
                       static_cast<ssize_t>(info.size());
    const int writeError = errno;
    ::close(fd);
    if (!whole) {
      ::unlink(infoPath.constData());
      throw TrashError(
          path, QStringLiteral("cannot write %1: %2").arg(kept.InfoPath, SystemText(writeError)));
    }
    const QByteArray filePath = Native(kept.FilePath);
    if (::link(Native(absolute).constData(), filePath.constData()) == 0) return kept;
    int error = errno;
    if (error == EEXIST) {
      // A file without its .trashinfo: leave it, and take the next name.
      ::unlink(infoPath.constData());
      continue;
    }
    // No hard links here (some network and removable file systems, or a bind mount that
    // makes one file system look like two): a complete copy keeps the content instead.
    if (error == EPERM || error == EXDEV || error == EMLINK || error == ENOTSUP ||
        error == EOPNOTSUPP)
      error = CopyFile(Native(absolute), filePath);
    if (error == 0) return kept;
    ::unlink(infoPath.constData());
    throw TrashError(path,
                     QStringLiteral("cannot make %1: %2").arg(kept.FilePath, SystemText(error)));
  }
  throw TrashError(path, QStringLiteral("the Trash has too many files of this name"));
}

QString TrashRefusal(const QString& path) {
  try {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const TrashPlace place = TrashPlaceFor(absolute, false);
    const QByteArray native = Native(absolute);
    struct stat info {};
    if (::stat(native.constData(), &info) != 0)
      throw TrashError(path, QStringLiteral("%1: %2").arg(absolute, SystemText(errno)));
    // The link is refused where the system protects hard links (fs.protected_hardlinks) and
    // the file is another user's that this one cannot both read and write; the copy that takes
    // its place then needs to read it.
    static const bool protectedLinks = [] {
      QFile protection(QStringLiteral("/proc/sys/fs/protected_hardlinks"));
      return !protection.open(QIODevice::ReadOnly) || protection.readAll().trimmed() != "0";
    }();
    const bool linkable = !protectedLinks || info.st_uid == ::geteuid() || ::geteuid() == 0 ||
                          (S_ISREG(info.st_mode) && (info.st_mode & S_ISUID) == 0 &&
                           ::access(native.constData(), R_OK | W_OK) == 0);
    if (!linkable && ::access(native.constData(), R_OK) != 0)
      throw TrashError(
          path, QStringLiteral("cannot make %1: %2")
                    .arg(place.Folder + QStringLiteral("files/") + QFileInfo(absolute).fileName(),
                         SystemText(errno)));
  } catch (const TrashError& e) {
    return e.Text();
  }
  return {};
}

void RestoreFromTrash(const TrashedFile& kept, const QString& path) {
  const QByteArray from = Native(kept.FilePath);
  const QByteArray to = Native(path);
  if (::rename(from.constData(), to.constData()) != 0) {
    int error = errno;
    if (error == EXDEV) {
      // Another file system in between (a bind mount): copied beside the target, then renamed
      // over it, so that the name never stands empty.
      const QByteArray temporary = to + ".quillomar-restore.tmp";
      ::unlink(temporary.constData());
      error = CopyFile(from, temporary);
      if (error == 0 && ::rename(temporary.constData(), to.constData()) != 0) {
        error = errno;
        ::unlink(temporary.constData());
      }
      if (error == 0) ::unlink(from.constData());
    }
    if (error != 0)
      throw TrashError(
          path, QStringLiteral("cannot put back %1: %2").arg(kept.FilePath, SystemText(error)));
  }
  ::unlink(Native(kept.InfoPath).constData());
}

void DropFromTrash(const TrashedFile& kept) {
  ::unlink(Native(kept.FilePath).constData());
  ::unlink(Native(kept.InfoPath).constData());
}

#else

// Elsewhere the same layout in the per-user data folder, by copies.
QString TrashFolderFor(const QString& path) {
  const QString trash = QDir::homePath() + QStringLiteral("/.local/share/Trash/");
  if (!QDir().mkpath(trash + QStringLiteral("files")) ||
      !QDir().mkpath(trash + QStringLiteral("info")))
    throw TrashError(path, QStringLiteral("cannot create %1").arg(trash));
  return trash;
}

TrashedFile KeepInTrash(const QString& path) {
  const QString trash = TrashFolderFor(path);
  const QString absolute = QFileInfo(path).absoluteFilePath();
  const QString name = QFileInfo(absolute).fileName();
  for (int number = 1; number < 10000; ++number) {
    const QString candidate = CandidateName(name, number);
    TrashedFile kept{trash + QStringLiteral("files/") + candidate,
                     trash + QStringLiteral("info/") + candidate + QStringLiteral(".trashinfo")};
    QFile info(kept.InfoPath);
    if (info.exists() || QFileInfo::exists(kept.FilePath)) continue;
    if (!info.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
        info.write(TrashInfoText(absolute)) < 0)
      throw TrashError(path, info.errorString());
    info.close();
    if (QFile::copy(absolute, kept.FilePath)) return kept;
    QFile::remove(kept.InfoPath);
    throw TrashError(path, QStringLiteral("cannot make %1").arg(kept.FilePath));
  }
  throw TrashError(path, QStringLiteral("the Trash has too many files of this name"));
}

QString TrashRefusal(const QString& path) {
  try {
    TrashFolderFor(path);
  } catch (const TrashError& e) {
    return e.Text();
  }
  return {};
}

void RestoreFromTrash(const TrashedFile& kept, const QString& path) {
  QFile::remove(path);
  if (!QFile::rename(kept.FilePath, path))
    throw TrashError(path, QStringLiteral("cannot put back %1").arg(kept.FilePath));
  QFile::remove(kept.InfoPath);
}

void DropFromTrash(const TrashedFile& kept) {
  QFile::remove(kept.FilePath);
  QFile::remove(kept.InfoPath);
}

#endif
