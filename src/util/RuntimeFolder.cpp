#include "util/RuntimeFolder.h"

#include <QDir>
#include <QFile>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

QString PrivateFolderProblem(const QString& path) {
#ifdef Q_OS_UNIX
  if (path.isEmpty()) return QStringLiteral("No folder is named.");
  struct stat st {};
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
    return QStringLiteral("Cannot examine the folder %1: %2")
        .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
  if (S_ISLNK(st.st_mode))
    return QStringLiteral("%1 is a symbolic link, not a folder of its own.").arg(path);
  if (!S_ISDIR(st.st_mode)) return QStringLiteral("%1 is not a folder.").arg(path);
  if (st.st_uid != ::geteuid())
    return QStringLiteral("The folder %1 belongs to another user (user id %2).")
        .arg(path)
        .arg(st.st_uid);
  if ((st.st_mode & 07777) != 0700)
    return QStringLiteral("The folder %1 has mode %2, not 0700%3.")
        .arg(path)
        .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'))
        .arg((st.st_mode & 077) ? QStringLiteral(": other users can reach into it") : QString());
  return {};
#else
  Q_UNUSED(path);
  return QStringLiteral("There is no private runtime folder on this system.");
#endif
}

RuntimeFolder PrivateRuntimeFolder(const QString& xdgRuntimeDir, const QString& tempDir) {
#ifdef Q_OS_UNIX
  // The session's folder, when it is the user's own and closed to others.
  if (!xdgRuntimeDir.isEmpty() && PrivateFolderProblem(xdgRuntimeDir).isEmpty())
    return {QDir::cleanPath(xdgRuntimeDir), {}};
  // Else a folder of the program's own in the temporary folder. Another user may have made
  // that name first (the temporary folder is everyone's): it is taken only when it is private,
  // which in a sticky temporary folder nobody else can change afterwards.
  const QString path =
      QDir::cleanPath(tempDir) + QStringLiteral("/runtime-") + QString::number(::geteuid());
  const QByteArray name = QFile::encodeName(path);
  if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) {
    return {{},
            QStringLiteral("Cannot make the folder %1: %2")
                .arg(path, QString::fromLocal8Bit(std::strerror(errno)))};
  }
  const QString problem = PrivateFolderProblem(path);
  if (!problem.isEmpty()) return {{}, problem};
  return {path, {}};
#else
  Q_UNUSED(xdgRuntimeDir);
  Q_UNUSED(tempDir);
  return {{}, PrivateFolderProblem({})};
#endif
}

RuntimeFolder PrivateRuntimeFolder() {
  return PrivateRuntimeFolder(qEnvironmentVariable("XDG_RUNTIME_DIR"), QDir::tempPath());
}
