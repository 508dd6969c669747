#include "processing/shares/RunReport.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

QString OutcomeName(PictureResult::Outcome outcome) {
  switch (outcome) {
    case PictureResult::Outcome::Written:
      return QStringLiteral("written");
    case PictureResult::Outcome::Skipped:
      return QStringLiteral("skipped");
    case PictureResult::Outcome::Failed:
      return QStringLiteral("failed");
    case PictureResult::Outcome::NotProcessed:
      break;
  }
  return QStringLiteral("not processed");
}

QByteArray ReportLine(const PictureResult& result, qint64 modified) {
  QJsonObject line{{QStringLiteral("source"), result.Source},
                   {QStringLiteral("output"), result.Output},
                   {QStringLiteral("outcome"), OutcomeName(result.What)},
                   {QStringLiteral("reason"), result.Reason},
                   {QStringLiteral("bytes"), result.Bytes},
                   {QStringLiteral("index"), result.Index}};
  if (modified >= 0) line.insert(QStringLiteral("modified"), modified);
  if (!result.Damage.isEmpty()) line.insert(QStringLiteral("damage"), result.Damage);
  if (!result.Encoding.isEmpty()) line.insert(QStringLiteral("encoding"), result.Encoding);
  if (!result.EncodingReason.isEmpty())
    line.insert(QStringLiteral("encoding_reason"), result.EncodingReason);
  if (result.Resumed) line.insert(QStringLiteral("resumed"), true);
  return QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
}

qint64 ModifiedTimeOf(const QString& path) {
  const QDateTime time = QFileInfo(path).lastModified();
  return time.isValid() ? time.toMSecsSinceEpoch() : -1;
}

namespace {

// Reads one report into runs, up to its first damaged line (with a warning).
void ReadReport(const QString& path, EarlierRuns& runs) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    runs.Warnings << QStringLiteral("Cannot read the report %1: %2").arg(path, file.errorString());
    return;
  }
  int number = 0;
  // The lines of one picture's outputs (extra sizes) follow one another with the same source
  // and index: the picture counts as written only when none of them failed or was left out.
  QString pictureSource;
  qint64 pictureIndex = -1;
  bool pictureIncomplete = false;
  while (!file.atEnd()) {
    const QByteArray line = file.readLine();
    ++number;
    const bool cut = !line.endsWith('\n');
    QJsonParseError error{};
    const QJsonObject o = QJsonDocument::fromJson(line, &error).object();
    const bool valid = error.error == QJsonParseError::NoError &&
                       o.value(QStringLiteral("source")).isString() &&
                       o.value(QStringLiteral("outcome")).isString();
    if (!valid || cut) {
      runs.Warnings << (cut ? QStringLiteral("The report %1 is cut short in line %2; read as far "
                                             "as it goes.")
                            : QStringLiteral("The report %1 is damaged in line %2; read as far as "
                                             "it goes."))
                           .arg(path)
                           .arg(number);
      return;
    }
    const QString source = o.value(QStringLiteral("source")).toString();
    const qint64 index = o.value(QStringLiteral("index")).toInteger(-1);
    const bool samePicture = source == pictureSource && index == pictureIndex;
    if (!samePicture) {
      pictureSource = source;
      pictureIndex = index;
      pictureIncomplete = false;
    }
    const QString outcome = o.value(QStringLiteral("outcome")).toString();
    const bool written =
        outcome == QStringLiteral("written") || o.value(QStringLiteral("resumed")).toBool();
    if (outcome == QStringLiteral("failed") || outcome == QStringLiteral("not processed")) {
      if (samePicture && !pictureIncomplete) runs.Written.remove(source);
      pictureIncomplete = true;
    }
    if (!written || pictureIncomplete) continue;
    runs.Written.insert(source, {o.value(QStringLiteral("output")).toString(),
                                 o.value(QStringLiteral("bytes")).toInteger(-1),
                                 o.value(QStringLiteral("modified")).toInteger(-1)});
  }
}

}  // namespace

EarlierRuns ReadEarlierRuns(const QStringList& paths) {
  EarlierRuns runs;
  for (const QString& path : paths) ReadReport(path, runs);
  return runs;
}

bool StillWritten(const WrittenRecord& record) {
  if (record.Output.isEmpty() || record.Modified < 0) return false;
  const QFileInfo info(record.Output);
  return info.isFile() && info.size() == record.Bytes &&
         ModifiedTimeOf(record.Output) == record.Modified;
}
