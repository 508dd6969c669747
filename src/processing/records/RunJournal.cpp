/*
 * Writes and reads run journals: JSON Lines files with one compact object per line. A journal
 * opens with a "run" record naming the destination. It then holds "folder", "write" (size,
 * SHA-256, trash copy of a replaced file), "done" (modification time) and "startno" records, and
 * undo adds "undid" and "undone". RunJournal must Begin, which creates a uniquely named file,
 * before the other records are useful. Its Changes counter lets the destructor delete a journal
 * that recorded no change to the disk. UndoJournal appends to an existing journal. ParseJournal
 * rebuilds JournalContents, counting lines it does not understand instead of failing.
 */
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
#include "util/SystemError.h"

namespace {

// 256 shifted left 20 bits is 268,435,456 bytes, the most ReadJournal reads of one journal.
constexpr qint64 kMaxJournalBytes = qint64(256) << 20;

// Begin's names ("run-" + UTC time + "-" + process id, maybe "-n", + ".jsonl") match this pattern.
const QString kNamePattern = QStringLiteral("run-*.jsonl");

QByteArray Line(const QJsonObject& record) {
  // Compact JSON escapes control characters inside strings, so each record stays on a single line.
  return QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n';
}

// A whole number in a JSON value: JSON numbers are doubles, exact up to 2^53.
std::optional<qint64> WholeNumber(const QJsonValue& value) {
  if (!value.isDouble()) return std::nullopt;
  const double d = value.toDouble();
  // Rejects negative values, fractions (3.5) and anything above 2^53; a non-number such as the
  // string "5" is rejected too.
  if (d < 0 || d > 9007199254740992.0 || d != static_cast<double>(static_cast<qint64>(d)))
    return std::nullopt;
  return static_cast<qint64>(d);
}

// A whole number that may be negative (a time before 1970).
std::optional<qint64> SignedWholeNumber(const QJsonValue& value) {
  if (!value.isDouble()) return std::nullopt;
  // Same test as WholeNumber, but it allows the range down to -2^53.
  const double d = value.toDouble();
  if (d < -9007199254740992.0 || d > 9007199254740992.0 ||
      d != static_cast<double>(static_cast<qint64>(d)))
    return std::nullopt;
  return static_cast<qint64>(d);
}

bool IsSha256Hex(const QString& text) {
  // Only lowercase hex is accepted, which is what QByteArray::toHex gives in Writing.
  static const QRegularExpression kHex(QStringLiteral("^[0-9a-f]{64}$"));
  return kHex.match(text).hasMatch();
}

// The kept file's identity of a "write" record into entry; false when a field of it is of the
// wrong kind.
bool TakeKeptIdentity(const QJsonObject& record, JournalEntry& entry) {
  const QJsonValue sizeValue = record.value(QStringLiteral("keptsize"));
  const QJsonValue timeValue = record.value(QStringLiteral("keptmtime"));
  const QJsonValue shaValue = record.value(QStringLiteral("keptsha256"));
  // All three fields absent means nothing was kept, which is valid. If any is present, size and
  // mtime must be valid and a trash file must be set already, so TrashFile has to be filled in
  // before this call.
  if (sizeValue.isUndefined() && timeValue.isUndefined() && shaValue.isUndefined()) return true;
  const std::optional<qint64> size = WholeNumber(sizeValue);
  const std::optional<qint64> mtime = SignedWholeNumber(timeValue);
  if (!size || !mtime || entry.TrashFile.isEmpty()) return false;
  ContentIdentity kept{*size, *mtime, {}};
  if (!shaValue.isUndefined()) {
    if (!IsSha256Hex(shaValue.toString())) return false;
    kept.Sha256 = shaValue.toString().toLatin1();
  }
  entry.Kept = kept;
  return true;
}

// The "run" record at the head of a journal into contents; false when it is not one.
bool TakeRunRecord(const QJsonObject& record, JournalContents& contents) {
  const QJsonValue started = record.value(QStringLiteral("started"));
  const QJsonValue folder = record.value(QStringLiteral("folder"));
  // Only op, started and folder are required. A missing "startno" leaves StartNo as it was, and
  // host and settings default to empty.
  if (record.value(QStringLiteral("op")).toString() != QLatin1String("run") ||
      !started.isString() || started.toString().isEmpty() || !folder.isString() ||
      folder.toString().isEmpty())
    return false;
  contents.Started = started.toString();
  contents.StartedMs = SignedWholeNumber(record.value(QStringLiteral("startedms")));
  contents.Host = record.value(QStringLiteral("host")).toString();
  contents.Destination = folder.toString();
  if (const std::optional<qint64> first = WholeNumber(record.value(QStringLiteral("startno"))))
    contents.StartNo = static_cast<int>(*first);
  contents.SettingsFile = record.value(QStringLiteral("settings")).toString();
  return true;
}

// One record after the first into contents; false when the line is not a record this journal
// knows.
bool TakeRecord(const QJsonObject& record, JournalContents& contents) {
  const QString op = record.value(QStringLiteral("op")).toString();
  const QString path = record.value(QStringLiteral("path")).toString();
  // "undone" and "startno" carry no path, so they are handled before the path test. A later
  // "undone" replaces an earlier one's time.
  if (op == QLatin1String("undone")) {
    contents.UndoneAt = record.value(QStringLiteral("at")).toString();
    if (contents.UndoneAt.isEmpty()) contents.UndoneAt = QStringLiteral("an unknown time");
    return true;
  }
  if (op == QLatin1String("startno")) {
    const std::optional<qint64> left = WholeNumber(record.value(QStringLiteral("left")));
    if (!left) return false;
    contents.StartNoLeft = static_cast<int>(*left);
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
  // A missing "replaced" counts as false. A trash path, when present, must be absolute like the
  // output path.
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
    if (!TakeKeptIdentity(record, entry)) return false;
    contents.Entries << entry;
    return true;
  }
  if (op == QLatin1String("done")) {
    const std::optional<qint64> mtime = SignedWholeNumber(record.value(QStringLiteral("mtime")));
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
  if (op == QLatin1String("undid")) {
    const std::optional<qint64> step = WholeNumber(record.value(QStringLiteral("step")));
    const QString as = record.value(QStringLiteral("as")).toString();
    // The step indexes Entries in record order, folders and writes together, as TakenBack numbers
    // them. The entry at that step must have the same path.
    if (!step || *step >= contents.Entries.size() || contents.Entries.at(*step).Path != path ||
        (as != QLatin1String("removed") && as != QLatin1String("restored")))
      return false;
    contents.TakenBack.insert(static_cast<int>(*step), as);
    return true;
  }
  return false;
}

// The first line of bytes (without its end).
QByteArray FirstLine(const QByteArray& bytes) {
  const qsizetype end = bytes.indexOf('\n');
  return end < 0 ? bytes : bytes.left(end);
}

// Malformed text, arrays and scalars all give nullopt.
std::optional<QJsonObject> JsonObjectOf(const QByteArray& line) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(line, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  return document.object();
}

// Appends line to file, opened for appending when it is not open yet. Throws JournalError.
void AppendRecord(QFile& file, const QByteArray& line) {
  // Opens the file lazily for appending, so an UndoJournal opens its file with its first record. A
  // non-zero result from WriteWhole is reported as a system error.
  if (!file.isOpen() &&
      !file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
    throw JournalError(
        QStringLiteral("Cannot write the journal %1: %2").arg(file.fileName(), file.errorString()));
  if (const int error = WriteWhole(file, line))
    throw JournalError(QStringLiteral("Cannot write the journal %1: %2")
                           .arg(file.fileName(), SystemErrorText(error)));
}

}  // namespace

QString JournalFolder(const QString& appDir) { return appDir + QStringLiteral("Journal/"); }

QString NewestJournal(const QString& folder) {
  // The names begin with the start time, so the last in name order is the newest. An empty
  // file is passed over: a run killed between making its journal and writing the first record
  // did nothing.
  const QFileInfoList files =
      QDir(folder).entryInfoList({kNamePattern}, QDir::Files | QDir::Hidden, QDir::Name);
  // The list includes hidden files. The result is empty when the folder holds no non-empty
  // journal.
  for (auto it = files.crbegin(); it != files.crend(); ++it)
    if (it->size() > 0) return it->filePath();
  return {};
}

// The first line is always tried as the run record. Blank lines after it, including the piece
// after the final line feed, are skipped. Any other line that is not understood, such as one cut
// short by a crash, only raises DamagedLines.
JournalContents ParseJournal(const QByteArray& bytes) {
  JournalContents contents;
  const QList<QByteArray> lines = bytes.split('\n');
  bool first = true;
  for (const QByteArray& raw : lines) {
    const QByteArray line = raw.trimmed();
    if (line.isEmpty() && !first) continue;
    const std::optional<QJsonObject> record = JsonObjectOf(line);
    const bool taken =
        record && (first ? TakeRunRecord(*record, contents) : TakeRecord(*record, contents));
    if (!taken && !line.isEmpty()) ++contents.DamagedLines;
    first = false;
  }
  return contents;
}

JournalContents ReadJournal(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw QuillomarError(
        QStringLiteral("Cannot read the journal %1: %2").arg(path, file.errorString()));
  // The head first: a file of anything else (a picture given by mistake) is not read further.
  constexpr qint64 kHeadBytes = 64 * 1024;
  const QByteArray head = file.read(kHeadBytes);
  const QByteArray firstLine = FirstLine(head);
  // A first line is accepted only if its line feed falls within the first 64 KiB. A longer first
  // line, or a file with no line feed there, is refused.
  const std::optional<QJsonObject> record =
      firstLine.size() < head.size() ? JsonObjectOf(firstLine.trimmed()) : std::nullopt;
  JournalContents probe;
  if (!record || !TakeRunRecord(*record, probe))
    throw QuillomarError(QStringLiteral("%1 is not a run journal").arg(path));
  // Whatever lies beyond kMaxJournalBytes in total is not read.
  return ParseJournal(head + file.read(kMaxJournalBytes - head.size()));
}

// The file is not opened until the first append.
UndoJournal::UndoJournal(const QString& path) : File(path) {}

void UndoJournal::Append(const QByteArray& line) {
  // A journal cut inside a line gets the first record on a line of its own.
  AppendRecord(File, File.isOpen() ? line : '\n' + line);
}

// step must be an index of Entries as ParseJournal built them, or the record will later count as
// damaged.
void UndoJournal::TookBack(int step, const QString& path, const QString& as) {
  Append(Line({{QStringLiteral("op"), QStringLiteral("undid")},
               {QStringLiteral("step"), step},
               {QStringLiteral("path"), path},
               {QStringLiteral("as"), as}}));
}

void UndoJournal::Undone() {
  Append(Line({{QStringLiteral("op"), QStringLiteral("undone")},
               {QStringLiteral("at"), QDateTime::currentDateTime().toString(Qt::ISODate)}}));
}

// The destination is stored absolute, so the run record does not depend on the working directory.
RunJournal::RunJournal(const QString& folder, const QString& destination)
    : Folder(folder), Destination(QFileInfo(destination).absoluteFilePath()) {}

RunJournal::~RunJournal() {
  // Only records counted in Changes keep the journal. A journal holding just "run" and "startno"
  // is deleted.
  if (File.isOpen() && Changes == 0) File.remove();
}

void RunJournal::Begin(int startNo, const QString& settingsFile) {
  if (!QDir().mkpath(Folder))
    throw JournalError(QStringLiteral("Cannot create the journal folder %1.").arg(Folder));
  const QDateTime now = QDateTime::currentDateTime();
  // In universal time, so that name order is time order across a change of the clocks.
  const QString stem = QStringLiteral("run-") +
                       now.toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")) +
                       QLatin1Char('-') + QString::number(QCoreApplication::applicationPid());
  // NewOnly fails on an existing name, and the next attempt adds "-1" up to "-99". Any other
  // failure throws at once.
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
  // "started" is local time for display, and "startedms" is milliseconds since the epoch.
  // "startno" is written only when not negative, and the settings path is made absolute.
  QJsonObject record{{QStringLiteral("op"), QStringLiteral("run")},
                     {QStringLiteral("started"), now.toString(Qt::ISODate)},
                     {QStringLiteral("startedms"), now.toMSecsSinceEpoch()},
                     {QStringLiteral("host"), QSysInfo::machineHostName()},
                     {QStringLiteral("pid"), QCoreApplication::applicationPid()},
                     {QStringLiteral("folder"), Destination}};
  if (startNo >= 0) record.insert(QStringLiteral("startno"), startNo);
  if (!settingsFile.isEmpty())
    record.insert(QStringLiteral("settings"), QFileInfo(settingsFile).absoluteFilePath());
  Append(Line(record));
}

void RunJournal::StartNoLeft(int startNo) {
  // No change of the disk: a journal that holds nothing else is still removed.
  if (File.isOpen())
    Append(Line(
        {{QStringLiteral("op"), QStringLiteral("startno")}, {QStringLiteral("left"), startNo}}));
}

void RunJournal::Append(const QByteArray& line) { AppendRecord(File, line); }

void RunJournal::MakingFolder(const QString& path) {
  // The count rises before the append, so a failed append after a change still keeps the journal
  // when the object is destroyed.
  ++Changes;
  Append(Line({{QStringLiteral("op"), QStringLiteral("folder")},
               {QStringLiteral("path"), QFileInfo(path).absoluteFilePath()}}));
}

void RunJournal::Writing(const QString& path, const QByteArray& bytes, bool replacing,
                         const QString& keptFile, const QString& keptInfo,
                         const std::optional<ContentIdentity>& keptIdentity) {
  ++Changes;
  // The size and SHA-256 of bytes let undo recognise the output later. The path is made absolute
  // because TakeRecord rejects relative ones.
  QJsonObject record{{QStringLiteral("op"), QStringLiteral("write")},
                     {QStringLiteral("path"), QFileInfo(path).absoluteFilePath()},
                     {QStringLiteral("size"), bytes.size()},
                     {QStringLiteral("sha256"), QString::fromLatin1(Sha256::Hash(bytes).toHex())},
                     {QStringLiteral("replaced"), replacing}};
  // The kept identity is written only together with a trash file, as TakeKeptIdentity requires.
  // keptsha256 is omitted when empty.
  if (!keptFile.isEmpty()) {
    record.insert(QStringLiteral("trash"), keptFile);
    record.insert(QStringLiteral("trashinfo"), keptInfo);
    if (keptIdentity) {
      record.insert(QStringLiteral("keptsize"), keptIdentity->Size);
      record.insert(QStringLiteral("keptmtime"), keptIdentity->MTimeMs);
      if (!keptIdentity->Sha256.isEmpty())
        record.insert(QStringLiteral("keptsha256"), QString::fromLatin1(keptIdentity->Sha256));
    }
  }
  Append(Line(record));
}

void RunJournal::Written(const QString& path, qint64 mtimeMs) {
  ++Changes;
  // ParseJournal attaches this to the newest "write" of the same absolute path, so path must
  // resolve as it did in Writing.
  Append(Line({{QStringLiteral("op"), QStringLiteral("done")},
               {QStringLiteral("path"), QFileInfo(path).absoluteFilePath()},
               {QStringLiteral("mtime"), mtimeMs}}));
}
