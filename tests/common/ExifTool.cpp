/*
 * Runs exiftool on one file, parses its JSON into one object of tags, and lets tests read a tag's
 * value as text or list the keys in chosen groups.
 */
#include "common/ExifTool.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "common/TestSupport.h"

QJsonObject ExifToolTags(const QString& path) {
  const ProcessResult result =
      RunProgram(QStringLiteral("exiftool"),
                 {QStringLiteral("-j"), QStringLiteral("-a"), QStringLiteral("-G1"),
                  QStringLiteral("-n"), QStringLiteral("-q"), QStringLiteral("-q"), path});
  // exiftool -j prints an array with one object per file; output that is not JSON parses to an
  // empty array, which gives an empty object.
  const QJsonArray files = QJsonDocument::fromJson(result.Out).array();
  return files.isEmpty() ? QJsonObject() : files.first().toObject();
}

QString TagText(const QJsonObject& tags, const QString& key) {
  const QJsonValue value = tags.value(key);
  if (value.isArray()) {
    QStringList items;
    for (const QJsonValue& item : value.toArray())
      items << (item.isDouble() ? QString::number(item.toDouble()) : item.toString());
    return items.join(QStringLiteral(", "));
  }
  // QString::number prints 72.0 as "72".
  if (value.isDouble()) return QString::number(value.toDouble());
  return value.toString();
}

QStringList TagsInGroups(const QJsonObject& tags, const QStringList& groupPrefixes) {
  QStringList found;
  for (auto it = tags.begin(); it != tags.end(); ++it)
    for (const QString& prefix : groupPrefixes)
      if (it.key().startsWith(prefix)) {
        found << it.key();
        // Stops at the first matching prefix, so each key is listed once.
        break;
      }
  return found;
}
