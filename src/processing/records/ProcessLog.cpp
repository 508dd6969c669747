/*
 * Keeps the processing log in memory and mirrors it in a text file. Add stores a record and Trim
 * drops the oldest ones beyond SizeLimit. With AutoSave, AppendNewest tries to add just the newest
 * line to the file, and Save rewrites the whole file whenever appending is not possible. FileChars
 * tracks how many characters the file holds as this log wrote it, with -1 meaning unknown, and
 * AppendedSince tells Settle whether a final rewrite is due. FormatLine and ParseLine are
 * inverses: each ">" in the title is doubled. ExportLine is a separate, readable form.
 */
#include "processing/records/ProcessLog.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>

#include "util/Errors.h"
#include "util/TextDecoding.h"

namespace {

// Every line is written with CR LF; ParseText also accepts LF alone or a lone CR.
const QString kLineEnd = QStringLiteral("\r\n");

}  // namespace

// Example: title "a>b" with description "c" gives "[t]a>>b>c", so the first single ">" still marks
// where the title ends.
QString ProcessLog::FormatLine(const ProcessLogEntry& entry) {
  QString title = entry.Title;
  title.replace(QStringLiteral(">"), QStringLiteral(">>"));
  return QLatin1Char('[') + entry.Time + QLatin1Char(']') + title + QLatin1Char('>') +
         entry.Description;
}

// Anything before the first "[" is ignored. The time runs to the next "]".
bool ProcessLog::ParseLine(const QString& line, ProcessLogEntry* entry) {
  const qsizetype open = line.indexOf(QLatin1Char('['));
  if (open < 0) return false;
  const qsizetype close = line.indexOf(QLatin1Char(']'), open + 1);
  if (close < 0) return false;
  entry->Time = line.mid(open + 1, close - open - 1);
  const QString rest = line.mid(close + 1);
  // The separator is the first ">" that is not part of a ">>" pair.
  qsizetype i = 0;
  // Tracing "a>>b>c": at index 1 a ">>" pair is skipped to index 3, and the lone ">" at index 4
  // stops the scan. The title becomes "a>b" and the description "c".
  while (i < rest.size()) {
    if (rest[i] == QLatin1Char('>')) {
      if (i + 1 < rest.size() && rest[i + 1] == QLatin1Char('>')) {
        i += 2;
        continue;
      }
      break;
    }
    ++i;
  }
  QString title = rest.left(i);
  title.replace(QStringLiteral(">>"), QStringLiteral(">"));
  entry->Title = title;
  // A line with no single ">" is all title, with an empty description.
  entry->Description = i < rest.size() ? rest.mid(i + 1) : QString();
  return true;
}

std::vector<ProcessLogEntry> ProcessLog::ParseText(const QString& text) {
  QString normalised = text;
  // CR LF is replaced first so it does not become two line ends. Blank or bracketless lines are
  // then dropped by ParseLine.
  normalised.replace(kLineEnd, QStringLiteral("\n"));
  normalised.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  std::vector<ProcessLogEntry> records;
  for (const QString& line : normalised.split(QLatin1Char('\n'))) {
    ProcessLogEntry entry;
    if (ParseLine(line, &entry)) records.push_back(entry);
  }
  return records;
}

QString ProcessLog::ExportLine(const ProcessLogEntry& entry) {
  return QStringLiteral("[%1] %2 > %3").arg(entry.Time, entry.Title, entry.Description);
}

QByteArray ProcessLog::ExportText() const {
  QString text;
  for (const ProcessLogEntry& entry : Records) text += ExportLine(entry) + kLineEnd;
  return text.toUtf8();
}

void ProcessLog::SetFileName(const QString& path) {
  Path = path;
  Records.clear();
  // Setting -1 makes the first save after switching files a full rewrite. A missing or unreadable
  // file leaves the log empty without an error.
  FileChars = -1;
  AppendedSince = false;
  QFile file(path);
  if (file.open(QIODevice::ReadOnly)) Records = ParseText(DecodeTextFile(file.readAll()));
}

void ProcessLog::Trim() {
  qsizetype sum = 0;
  std::size_t first = Records.size();
  // Sums line lengths (plus 2 for CR LF) from the newest record back, and keeps the record whose
  // line reaches the limit. Example: with SizeLimit 5000 and 1002-character lines, five records
  // are kept (5010). A SizeLimit of 0 or less drops every record.
  while (first > 0 && sum < SizeLimit) {
    --first;
    sum += FormatLine(Records[first]).size() + kLineEnd.size();
  }
  if (first > 0) Records.erase(Records.begin(), Records.begin() + static_cast<qsizetype>(first));
}

void ProcessLog::Add(const QString& time, const QString& title, const QString& description) {
  if (!Active) return;
  Records.push_back({time, title, description});
  Trim();
  // When appending is refused, the whole file is rewritten; write errors from either path
  // propagate to the caller.
  if (AutoSave && !AppendNewest()) Save();
}

bool ProcessLog::AppendNewest() {
  if (Path.isEmpty() || FileChars < 0 || Records.empty()) return false;
  const QString line = FormatLine(Records.back()) + kLineEnd;
  // Lengths are counted in characters, as in Save. The file may grow past the trimmed records up
  // to twice SizeLimit, and a rewrite then shrinks it.
  if (FileChars + line.size() > 2 * qsizetype(SizeLimit)) return false;
  const QByteArray bytes = line.toUtf8();
  QFile file(Path);
  // Only a file that exists is appended to: one removed meanwhile is written whole again.
  if (!file.exists()) return false;
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered) ||
      file.write(bytes) != bytes.size()) {
    FileChars = -1;  // perhaps a part of the line: the next save rewrites the file
    throw QuillomarError(QStringLiteral("Cannot write %1: %2").arg(Path, file.errorString()));
  }
  FileChars += line.size();
  AppendedSince = true;
  return true;
}

void ProcessLog::Settle() {
  if (AppendedSince) Save();
}

void ProcessLog::Clear() {
  Records.clear();
  if (AutoSave) Save();
}

void ProcessLog::Save() const {
  if (Path.isEmpty()) return;
  QString text;
  for (const ProcessLogEntry& entry : Records) text += FormatLine(entry) + kLineEnd;
  const QByteArray bytes = text.toUtf8();
  QSaveFile file(Path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    throw QuillomarError(QStringLiteral("Cannot write %1: %2").arg(Path, file.errorString()));
  // QSaveFile leaves the old file untouched unless commit succeeds. The mutable counters let this
  // const save reset the append state.
  FileChars = text.size();
  AppendedSince = false;
}

QString LogTimeText() {
  const QDateTime now = QDateTime::currentDateTime();
  const QLocale locale = QLocale::system();
  // The long time format without its time-zone part.
  QString timeFormat = locale.timeFormat(QLocale::LongFormat);
  // Removes each run of "t" (the zone letters of a Qt time format) together with the blanks before
  // it.
  timeFormat.remove(QRegularExpression(QStringLiteral("\\s*t+")));
  return locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
         locale.toString(now.time(), timeFormat.trimmed());
}
