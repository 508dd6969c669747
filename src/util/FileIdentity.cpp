#include "util/FileIdentity.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

QString FileIdentity(const QString& path) {
  if (path.isEmpty()) return {};
#ifdef Q_OS_UNIX
  // The device and the inode: hard links and bind mounts of one file are one file too.
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
  return QString::number(static_cast<qulonglong>(st.st_dev)) + QLatin1Char(':') +
         QString::number(static_cast<qulonglong>(st.st_ino));
#else
  // The canonical path, without "." and "..", links resolved; Windows file systems ignore
  // letter case.
  const QString canonical = QFileInfo(path).canonicalFilePath();
  return canonical.toLower();
#endif
}

bool IsSameFile(const QString& a, const QString& b) {
  const QString key = FileIdentity(a);
  return !key.isEmpty() && key == FileIdentity(b);
}
