#include "processing/records/RunJournal.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSysInfo>

#include "util/Sha256.h"

namespace {

constexpr qint64 kMaxJournalBytes = qint64(256) << 20;

const QString kNamePattern = QStringLiteral("run-*.jsonl");

QByteArray Line(const QJsonObject& record) {
  return QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n';
}

// A whole number in a JSON value: JSON numbers are doubles, exact up to 2^53.
std::optional<qint64> WholeNumber(const QJsonValue& value) {
  if (!value.isDouble()) return std::nullopt;
  const double d = value.toDouble();
  if (d < 0 || d > 9007199254740992.0 || d != static_cast<double>(static_cast<qint64>(d)))
    return std::nullopt;
  return static_cast<qint64>(d);
}

bool IsSha256Hex(const QString& text) {
  static const QRegularExpression kHex(QStringLiteral("^[0-9a-f]{64}$"));
  return kHex.match(text).hasMatch();
}

// One record into contents; false when the line is not a record this journal knows.
bool TakeRecord(const QJsonObject& record, JournalContents& contents) {
  const QString op = record.value(QStringLiteral("op")).toString();
  const QString path = record.value(QStringLiteral("path")).toString();
  if (op == QLatin1String("run")) {
    contents.Started = record.value(QStringLiteral("started")).toString();
    contents.Host = record.value(QStringLiteral("host")).toString();
    contents.Destination = record.value(QStringLiteral("folder")).toString();
    return true;
  }
  if (op == QLatin1String("undone")) {
    contents.UndoneAt = record.value(QStringLiteral("at")).toString();
    if (contents.UndoneAt.isEmpty()) contents.UndoneAt = QStringLiteral("an unknown time");
    return true;
  }
  // Only absolute paths: a relative one would be taken from wherever undo happens to run.
  if (path.isEmpty() || QDir::isRelativePath(path)) return false;
  if (op == QLatin1String("folder")) {
    JournalEntry entry;
    entry.What = JournalEntry::Kind::Folder;
    entry.Path = path;
    contents.Entries << entry;
    return true;
  }
  if (op == QLatin1String("write")) {
    const std::optional<qint64> size = WholeNumber(record.value(QStringLiteral("size")));
    const QString sha = record.value(QStringLiteral("sha256")).toString();
    const QJsonValue replaced = record.value(QStringLiteral("replaced"));
    if (!size || !IsSha256Hex(sha) || !(replaced.isBool() || replaced.isUndefined())) return false;
    JournalEntry entry;
    entry.Path = path;
    entry.Size = *size;
    entry.Sha256 = sha.toLatin1();
    entry.Replaced = replaced.toBool();
    entry.TrashFile = record.value(QStringLiteral("trash")).toString();
    entry.TrashInfo = record.value(QStringLiteral("trashinfo")).toString();
    if (!entry.TrashFile.isEmpty() && QDir::isRelativePath(entry.TrashFile)) return false;
    contents.Entries << entry;
    return true;
  }
  if (op == QLatin1String("done")) {
    const std::optional<qint64> mtime = WholeNumber(record.value(QStringLiteral("mtime")));
    if (!mtime) return false;
    // Belongs to the latest write of the path.
    for (auto it = contents.Entries.rbegin(); it != contents.Entries.rend(); ++it) {
      if (it->What != JournalEntry::Kind::Output || it->Path != path) continue;
      if (it->MTime) return false;
      it->MTime = *mtime;
      return true;
    }
    return false;
  }
  return false;
}

}  // namespace

QString JournalFolder(const QString& appDir) { return appDir + QStringLiteral("Journal/"); }

QString NewestJournal(const QString& folder) {
  // The names begin with the start time, so the last in name order is the newest.
  const QStringList names =
      QDir(folder).entryList({kNamePattern}, QDir::Files | QDir::Hidden, QDir::Name);
  return names.isEmpty() ? QString() : QDir(folder).filePath(names.last());
}

JournalContents ParseJournal(const QByteArray& bytes) {
  JournalContents contents;
  const QList<QByteArray> lines = bytes.split('\n');
  for (const QByteArray& raw : lines) {
    const QByteArray line = raw.trimmed();
    if (line.isEmpty()) continue;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject() ||
        !TakeRecord(document.object(), contents))
      ++contents.DamagedLines;
  }
  return contents;
}

JournalContents ReadJournal(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw QuillomarError(
        QStringLiteral("Cannot read the journal %1: %2").arg(path, file.errorString()));
  return ParseJournal(file.read(kMaxJournalBytes));
}

void MarkJournalUndone(const QString& path) {
  QFile file(path);
  QJsonObject record{{QStringLiteral("op"), QStringLiteral("undone")},
                     {QStringLiteral("at"), QDateTime::currentDateTime().toString(Qt::ISODate)}};
  // A journal cut inside a line gets its record on a line of its own.
  const QByteArray line = '\n' + Line(record);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered) ||
      file.write(line) != line.size())
    throw JournalError(
        QStringLiteral("Cannot write the journal %1: %2").arg(path, file.errorString()));
}

RunJournal::RunJournal(const QString& folder, const QString& destination)
    : Folder(folder), Destination(destination) {}

RunJournal::~RunJournal() {
  if (File.isOpen() && Changes == 0) File.remove();
}

void RunJournal::Begin() {
  if (!QDir().mkpath(Folder))
    throw JournalError(QStringLiteral("Cannot create the journal folder %1.").arg(Folder));
  const QDateTime now = QDateTime::currentDateTime();
  // In universal time, so that name order is time order across a change of the clocks.
  const QString stem = QStringLiteral("run-") +
                       now.toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")) +
                       QLatin1Char('-') + QString::number(QCoreApplication::applicationPid());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const QString name = stem + (attempt ? QStringLiteral("-%1").arg(attempt) : QString()) +
                         QStringLiteral(".jsonl");
    File.setFileName(QDir(Folder).filePath(name));
    // Unbuffered: every record is one write to the system, in the file if the program dies
    // the next instant.
    if (File.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) break;
    if (QFileInfo::exists(File.fileName())) continue;
    throw JournalError(
        QStringLiteral("Cannot write the journal %1: %2").arg(File.fileName(), File.errorString()));
  }
  if (!File.isOpen())
    throw JournalError(QStringLiteral("Cannot create a journal in %1.").arg(Folder));
  Append(Line({{QStringLiteral("op"), QStringLiteral("run")},
               {QStringLiteral("started"), now.toString(Qt::ISODate)},
               {QStringLiteral("host"), QSysInfo::machineHostName()},
               {QStringLiteral("pid"), QCoreApplication::applicationPid()},
               {QStringLiteral("folder"), Destination}}));
}

void RunJournal::Append(const QByteArray& line) {
  if (File.write(line) != line.size())
    throw JournalError(
        QStringLiteral("Cannot write the journal %1: %2").arg(File.fileName(), File.errorString()));
}

void RunJournal::MakingFolder(const QString& path) {
  ++Changes;
  Append(Line({{QStringLiteral("op"), QStringLiteral("folder")},
               {QStringLiteral("path"), QFileInfo(path).absoluteFilePath()}}));
}

void RunJournal::Writing(const QString& path, const QByteArray& bytes, bool replacing,
                         const QString& keptFile, const QString& keptInfo) {
  ++Changes;
  QJsonObject record{{QStringLiteral("op"), QStringLiteral("write")},
                     {QStringLiteral("path"), QFileInfo(path).absoluteFilePath()},
                     {QStringLiteral("size"), bytes.size()},
                     {QStringLiteral("sha256"), QString::fromLatin1(Sha256::Hash(bytes).toHex())},
                     {QStringLiteral("replaced"), replacing}};
  if (!keptFile.isEmpty()) {
    record.insert(QStringLiteral("trash"), keptFile);
    record.insert(QStringLiteral("trashinfo"), keptInfo);
  }
  Append(Line(record));
}

void RunJournal::Written(const QString& path, qint64 mtimeMs) {
  ++Changes;
  Append(Line({{QStringLiteral("op"), QStringLiteral("done")},
               {QStringLiteral("path"), QFileInfo(path).absoluteFilePath()},
               {QStringLiteral("mtime"), mtimeMs}}));
}
