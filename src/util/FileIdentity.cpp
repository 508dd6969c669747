#include "util/FileIdentity.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include "util/Sha256.h"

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

QByteArray ContentSha256(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  Sha256 hash;
  QByteArray chunk(1 << 20, Qt::Uninitialized);
  for (;;) {
    const qint64 n = file.read(chunk.data(), chunk.size());
    if (n < 0) return {};
    if (n == 0) break;
    hash.Add(QByteArrayView(chunk.constData(), n));
  }
  return hash.Result().toHex();
}

std::optional<ContentIdentity> ReadContentIdentity(const QString& path) {
  const QFileInfo info(path);
  if (info.isSymLink() || !info.isFile()) return std::nullopt;
  ContentIdentity identity;
  identity.Size = info.size();
  identity.MTimeMs = info.lastModified().toMSecsSinceEpoch();
  identity.Sha256 = ContentSha256(path);
  return identity;
}
