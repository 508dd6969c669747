/*
 * Turns each picture result into one compact JSON line, and reads such lines back from earlier
 * reports into EarlierRuns so that a later run can leave alone what is already written. ReadReport
 * gathers consecutive lines with the same source and index into a PictureLines, and Record files
 * that picture under its source once its lines end. StillWritten then checks those records against
 * the files on disk, by the size and the modification time that ReportLine stored through
 * ModifiedTimeOf.
 */
#include "processing/shares/RunReport.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

#include "util/Errors.h"

// NotProcessed, and any value the switch does not name, falls through to "not processed".
// ReadReport treats that name like "failed".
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

// The six base keys are always written; the others appear only when they carry something, so a
// reader takes a missing key as its default. ReadReport, for instance, reads a missing "bytes" or
// "modified" as -1.
QByteArray ReportLine(const PictureResult& result, qint64 modified) {
  QJsonObject line{{QStringLiteral("source"), result.Source},
                   {QStringLiteral("output"), result.Output},
                   {QStringLiteral("outcome"), OutcomeName(result.What)},
                   {QStringLiteral("reason"), result.Reason},
                   {QStringLiteral("bytes"), result.Bytes},
                   {QStringLiteral("index"), result.Index}};
  if (modified >= 0) line.insert(QStringLiteral("modified"), modified);
  if (!result.Damage.isEmpty()) line.insert(QStringLiteral("damage"), result.Damage);
  if (result.Frames > 1 && result.What == PictureResult::Outcome::Written)
    line.insert(QStringLiteral("frames"), result.Frames);
  if (!result.Encoding.isEmpty()) line.insert(QStringLiteral("encoding"), result.Encoding);
  if (!result.EncodingReason.isEmpty())
    line.insert(QStringLiteral("encoding_reason"), result.EncodingReason);
  if (result.LimitQuality > 0) line.insert(QStringLiteral("quality"), result.LimitQuality);
  if (result.LimitScaled.isValid())
    line.insert(QStringLiteral("scaled"),
                QJsonArray{result.LimitScaled.width(), result.LimitScaled.height()});
  if (result.LimitEncodes > 0) line.insert(QStringLiteral("encodes"), result.LimitEncodes);
  if (result.Resumed) line.insert(QStringLiteral("resumed"), true);
  // Compact output holds no newline, so each result is exactly one line, and the reports of
  // several shares can be joined end to end.
  return QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
}

// A path that does not exist gives an invalid time and so -1, which never equals a recorded time.
qint64 ModifiedTimeOf(const QString& path) {
  const QDateTime time = QFileInfo(path).lastModified();
  return time.isValid() ? time.toMSecsSinceEpoch() : -1;
}

namespace {

// The lines of one picture in a report: its outputs, one after the other.
struct PictureLines {
  QString Source;
  qint64 Index = -1;
  bool Incomplete = false;  // an output failed or was not processed
  EarlierPicture Written;
};

// Records the picture's outputs when it was written whole.
void Record(const PictureLines& picture, EarlierRuns& runs) {
  const QList<WrittenRecord>& outputs = picture.Written.Outputs;
  // A picture is kept only when no output failed and at least one was written or resumed, so one
  // whose outputs were all kept is left out. A later whole picture with the same source replaces
  // an earlier one. The empty PictureLines that ReadReport starts with has no outputs, so it is
  // never recorded.
  if (!picture.Incomplete &&
      std::any_of(outputs.cbegin(), outputs.cend(), [](const WrittenRecord& r) { return !r.Kept; }))
    runs.Written.insert(picture.Source, picture.Written);
}

// Reads one report into runs, up to its first damaged line (with a warning).
void ReadReport(const QString& path, EarlierRuns& runs) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw QuillomarError(
        QStringLiteral("Cannot read the report %1: %2").arg(path, file.errorString()));
  int number = 0;
  PictureLines picture;
  while (!file.atEnd()) {
    const QByteArray line = file.readLine();
    if (file.error() != QFileDevice::NoError)
      throw QuillomarError(
          QStringLiteral("Cannot read the report %1: %2").arg(path, file.errorString()));
    ++number;
    // Only a file's last line can lack its newline, so this marks a report whose writing stopped
    // mid-line.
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
      // Lines after the first bad one are dropped, but the picture gathered so far is still
      // recorded after the loop.
      break;
    }
    const QString source = o.value(QStringLiteral("source")).toString();
    const qint64 index = o.value(QStringLiteral("index")).toInteger(-1);
    // A change of source or of index starts a new picture: the same source at another index is
    // another entry of the list.
    if (source != picture.Source || index != picture.Index) {
      Record(picture, runs);
      picture = PictureLines{source, index};
    }
    const QString outcome = o.value(QStringLiteral("outcome")).toString();
    if (outcome == QStringLiteral("failed") || outcome == QStringLiteral("not processed")) {
      picture.Incomplete = true;
      // A failed output makes Record drop the whole picture, so that the later run makes every
      // output again.
      continue;
    }
    // A "skipped" line without "resumed" left an existing file in place, so it becomes a Kept
    // record that StillWritten does not check on disk.
    const bool written =
        outcome == QStringLiteral("written") || o.value(QStringLiteral("resumed")).toBool();
    picture.Written.Outputs.append({o.value(QStringLiteral("output")).toString(),
                                    o.value(QStringLiteral("bytes")).toInteger(-1),
                                    o.value(QStringLiteral("modified")).toInteger(-1), !written});
  }
  // A picture whose lines the end of the report cut short has fewer lines than outputs, which
  // StillWritten tells.
  Record(picture, runs);
}

}  // namespace

EarlierRuns ReadEarlierRuns(const QStringList& paths) {
  EarlierRuns runs;
  for (const QString& path : paths) ReadReport(path, runs);
  return runs;
}

// A record with no output path, or with no time (a line without "modified" reads as -1), can never
// be confirmed.
bool StillWritten(const WrittenRecord& record) {
  if (record.Output.isEmpty() || record.Modified < 0) return false;
  const QFileInfo info(record.Output);
  return info.isFile() && info.size() == record.Bytes &&
         ModifiedTimeOf(record.Output) == record.Modified;
}

// The count tells a picture cut short: with outputs 3 and only 2 records, it is not written. Kept
// records need only be present; each written one must still match on disk.
bool StillWritten(const EarlierPicture& picture, int outputs) {
  const QList<WrittenRecord>& records = picture.Outputs;
  return records.size() == outputs &&
         std::any_of(records.cbegin(), records.cend(),
                     [](const WrittenRecord& record) { return !record.Kept; }) &&
         std::all_of(records.cbegin(), records.cend(), [](const WrittenRecord& record) {
           return record.Kept || StillWritten(record);
         });
}
