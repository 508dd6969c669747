#pragma once

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>
#include <QString>
#include <QStringList>

#include "common/TestSupport.h"

// Every file below folder (hidden ones included) with its bytes, and every folder, by their
// paths relative to folder ("sub/" for a folder; a symbolic link as "name -> target"). Paths
// below a folder named in skip (relative, "app/Journal") are left out.
inline QMap<QString, QByteArray> Snapshot(const QString& folder, const QStringList& skip = {}) {
  QMap<QString, QByteArray> files;
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QFileInfo info(it.next());
    const QString relative = QDir(folder).relativeFilePath(info.filePath());
    bool skipped = false;
    for (const QString& s : skip) skipped = skipped || relative.startsWith(s);
    if (skipped) continue;
    if (info.isSymLink())
      files.insert(relative, "-> " + QFile::encodeName(info.symLinkTarget()));
    else if (info.isDir())
      files.insert(relative + QLatin1Char('/'), {});
    else
      files.insert(relative, ReadAll(info.filePath()));
  }
  return files;
}

// What differs between two snapshots, for a failure message.
inline QString Difference(const QMap<QString, QByteArray>& before,
                          const QMap<QString, QByteArray>& after) {
  QStringList lines;
  for (auto it = before.cbegin(); it != before.cend(); ++it) {
    if (!after.contains(it.key()))
      lines << QStringLiteral("gone: ") + it.key();
    else if (after.value(it.key()) != it.value())
      lines << QStringLiteral("changed: ") + it.key();
  }
  for (auto it = after.cbegin(); it != after.cend(); ++it)
    if (!before.contains(it.key())) lines << QStringLiteral("left behind: ") + it.key();
  return lines.join(QStringLiteral("; "));
}
