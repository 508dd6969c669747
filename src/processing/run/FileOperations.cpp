/*
 * Creates output folders one level at a time and reads and writes file times, always passing times
 * through ToPackedFileTime. Read and write therefore share the same two-second, 1980–2107
 * rounding, so a time copied from one file to another comes out the same. Where only the
 * last-write time can stand in for creation, ReadFileTime and WriteFileTime map creation to the
 * same times.
 */
#include "processing/run/FileOperations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "util/PathText.h"

void CreateFolderPath(const QString& base, const QString& relative) {
  const QChar sep = PathSeparator();
  QString folder = base;
  for (const QString& name : relative.split(sep, Qt::SkipEmptyParts)) {
    // The separator is added before the check, so folder always ends in one, and each level is
    // made only once its parent exists.
    folder += name + sep;
    if (!QFileInfo(folder).isDir()) QDir().mkdir(folder);
  }
}

QDateTime ToPackedFileTime(const QDateTime& time) {
  if (!time.isValid()) return {};
  const QDateTime local = time.toLocalTime();
  const QDate date = local.date();
  if (date.year() < 1980 || date.year() > 2107) return {};
  const QTime t = local.time();
  // Rebuilding the QTime from hour, minute and second also drops milliseconds; 14:03:26.900 gives
  // 14:03:26.
  return QDateTime(date, QTime(t.hour(), t.minute(), t.second() - t.second() % 2));
}

QDateTime ReadFileTime(const QString& path, int which) {
  const QFileInfo info(path);
  if (!info.exists() || info.isDir()) return {};
  QDateTime time;
  switch (which) {
    case kCreationTime:
#ifdef Q_OS_WIN
      time = info.birthTime();
#else
      time = info.lastModified();
#endif
      break;
    case kLastAccessTime:
      time = info.lastRead();
      break;
    case kLastWriteTime:
      time = info.lastModified();
      break;
    default:
      return {};
  }
  return ToPackedFileTime(time);
}

int WriteFileTime(const QString& path, int which, const QDateTime& time) {
  const QDateTime packed = ToPackedFileTime(time);
  if (!packed.isValid()) return QFileDevice::UnspecifiedError;
  // Opened for writing without truncating or creating: the contents stay as they are.
  QFile file(path);
  // A folder is refused before opening, so file.error() is still NoError and OpenError is
  // returned. ExistingOnly makes a missing file fail instead of being created.
  if (QFileInfo(path).isDir() ||
      !file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::ExistingOnly))
    return file.error() != QFileDevice::NoError ? file.error() : QFileDevice::OpenError;
  bool ok = false;
  switch (which) {
    case kCreationTime:
#ifdef Q_OS_WIN
      ok = file.setFileTime(packed, QFileDevice::FileBirthTime);
#else
      ok = file.setFileTime(packed, QFileDevice::FileModificationTime) &&
           file.setFileTime(packed, QFileDevice::FileAccessTime);
#endif
      break;
    case kLastAccessTime:
      ok = file.setFileTime(packed, QFileDevice::FileAccessTime);
      break;
    case kLastWriteTime:
      ok = file.setFileTime(packed, QFileDevice::FileModificationTime);
      break;
    default:
      return QFileDevice::UnspecifiedError;
  }
  file.close();
  return ok ? 0 : QFileDevice::UnspecifiedError;
}
