#include "processing/shares/PathList.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <cstring>
#include <limits>

#include "util/Errors.h"

namespace {

constexpr qint64 kBlockSize = 1 << 20;
// The bytes of a line that are kept: enough to tell a line longer than any path (and to take a
// '\r' off one that is not).
constexpr qsizetype kKeptOfLine = kLongestListLine + 1;
// How much of a line too long its entry shows.
constexpr qsizetype kShownOfLongLine = 120;

// The text of bytes for a message: decoded as the system decodes names, a NUL byte shown as
// U+FFFD, so that it never reaches a terminal or a file function.
QString Readable(const QByteArray& bytes) {
  QString text = QFile::decodeName(bytes);
  text.replace(QChar(0), QChar(QChar::ReplacementCharacter));
  return text;
}

// The entry of one line (without its separator) at index: the line is length bytes long, of
// which the first kept are at data.
ListEntry EntryOf(const char* data, qsizetype kept, qint64 length, int index,
                  const ListFormat& format) {
  ListEntry entry;
  entry.Index = index;
  QByteArray line(data, kept);
  if (format.Separator == '\n' && length == kept && line.endsWith('\r')) {
    line.chop(1);
    --length;
  }
  const int number = index + 1;
  if (length == 0) {
    entry.Problem = EmptyLineProblem(index);
    return entry;
  }
  if (length > kLongestListLine) {
    entry.Path = Readable(line.left(kShownOfLongLine)) + QChar(0x2026);
    entry.Problem =
        QStringLiteral("Line %1 of the list is %2 bytes long; no path is longer than %3 bytes.")
            .arg(number)
            .arg(length)
            .arg(kLongestListLine);
    return entry;
  }
  // Only a list of lines can hold one: a NUL byte ends a name for the system, so the name
  // would be another file's.
  if (line.contains('\0')) {
    entry.Path = Readable(line);
    entry.Problem =
        QStringLiteral("Line %1 of the list holds a NUL byte, which no file name can hold: %2")
            .arg(number)
            .arg(entry.Path);
    return entry;
  }
  const QString text = QFile::decodeName(line);
  // A name that does not survive the way back is not valid in the system's encoding: no file
  // can be opened by it.
  if (QFile::encodeName(text) != line) {
    entry.Path = text;
    entry.Problem =
        QStringLiteral("Line %1 of the list is not a valid name in the system's encoding: %2")
            .arg(number)
            .arg(text);
    return entry;
  }
  entry.Path = QDir::cleanPath(
      QDir::isAbsolutePath(text) ? text : format.WorkingFolder + QLatin1Char('/') + text);
  if (!format.Base.isEmpty() && !entry.Path.startsWith(format.Base))
    entry.Problem = QStringLiteral("%1 is outside the base folder %2").arg(entry.Path, format.Base);
  return entry;
}

// Whether entry stands for empty lines: the one problem without a text of its line.
bool IsEmptyLines(const ListEntry& entry) {
  return entry.Path.isEmpty() && !entry.Problem.isEmpty();
}

}  // namespace

QString EmptyLineProblem(int index) {
  return QStringLiteral("Line %1 of the list is empty.").arg(index + 1);
}

ListEntry ListEntry::Line(int k) const {
  if (k == 0 && Count == 1) return *this;
  ListEntry line;
  line.Index = Index + k * Step;
  line.Problem = EmptyLineProblem(line.Index);
  line.Step = Step;
  return line;
}

std::optional<Shard> ParseShard(const QString& text) {
  static const QRegularExpression kForm(QStringLiteral("^([0-9]{1,9})/([0-9]{1,9})$"));
  const QRegularExpressionMatch match = kForm.match(text);
  if (!match.hasMatch()) return std::nullopt;
  const Shard shard{match.captured(1).toInt(), match.captured(2).toInt()};
  if (shard.N < 1 || shard.K >= shard.N) return std::nullopt;
  return shard;
}

PathList ReadPathList(QIODevice& device, const ListFormat& format, const Shard& shard,
                      const std::function<void(const ListEntry&)>& everyEntry) {
  PathList list;
  // The start of a line that the last block cut: its first bytes (at most kKeptOfLine) and
  // its length so far.
  QByteArray pending;
  qint64 pendingLength = 0;
  const auto keep = [&](const char* begin, qsizetype size) {
    pendingLength += size;
    const qsizetype room = kKeptOfLine - pending.size();
    if (room > 0) pending.append(begin, std::min(size, room));
  };
  // Takes count empty lines: those of the share extend its last run of empty lines, or begin
  // one.
  const auto takeEmpty = [&](qint64 count) {
    if (list.Total > std::numeric_limits<int>::max() - count)
      throw QuillomarError(
          QStringLiteral("The list has more than %1 lines.").arg(std::numeric_limits<int>::max()));
    const qint64 first = list.Total;
    list.Total += static_cast<int>(count);
    const qint64 taken = first + ((shard.K - first % shard.N) + shard.N) % shard.N;
    if (taken >= first + count) return;
    const int lines = static_cast<int>((first + count - 1 - taken) / shard.N + 1);
    if (!list.Entries.isEmpty()) {
      ListEntry& last = list.Entries.last();
      if (IsEmptyLines(last) && qint64(last.Index) + qint64(last.Count) * shard.N == taken) {
        last.Count += lines;
        return;
      }
    }
    ListEntry entry;
    entry.Index = static_cast<int>(taken);
    entry.Problem = EmptyLineProblem(entry.Index);
    entry.Count = lines;
    entry.Step = shard.N;
    list.Entries << std::move(entry);
  };
  const auto take = [&](const char* begin, qsizetype kept, qint64 length) {
    if (length == 0 || (length == 1 && format.Separator == '\n' && *begin == '\r')) {
      takeEmpty(1);
      return;
    }
    if (list.Total == std::numeric_limits<int>::max())
      throw QuillomarError(
          QStringLiteral("The list has more than %1 lines.").arg(std::numeric_limits<int>::max()));
    const int index = list.Total++;
    const bool wanted = shard.Takes(index);
    if (!everyEntry && !wanted) return;
    ListEntry entry = EntryOf(begin, kept, length, index, format);
    if (everyEntry) everyEntry(entry);
    if (!wanted) return;
    entry.Step = shard.N;
    list.Entries << std::move(entry);
  };
  QByteArray block(kBlockSize, Qt::Uninitialized);
  for (;;) {
    const qint64 got = device.read(block.data(), kBlockSize);
    if (got < 0)
      throw QuillomarError(QStringLiteral("Cannot read the list: %1").arg(device.errorString()));
    if (got == 0) break;  // the end (a file, or a pipe whose writer closed it)
    const char* data = block.constData();
    qsizetype start = 0;
    for (;;) {
      const void* found = std::memchr(data + start, format.Separator, got - start);
      if (!found) break;
      const qsizetype i = static_cast<const char*>(found) - data;
      const qsizetype size = i - start;
      if (pendingLength == 0) {
        take(data + start, std::min(size, kKeptOfLine), size);
      } else {
        keep(data + start, size);
        take(pending.constData(), pending.size(), pendingLength);
        pending.clear();
        pendingLength = 0;
      }
      start = i + 1;
      // Separators that follow one another are empty lines, taken together.
      if (pendingLength == 0) {
        qsizetype run = 0;
        while (start + run < got && data[start + run] == format.Separator) ++run;
        if (run > 0) takeEmpty(run);
        start += run;
      }
    }
    keep(data + start, got - start);
  }
  if (pendingLength > 0) take(pending.constData(), pending.size(), pendingLength);
  return list;
}

PathList ShareOf(const QStringList& paths, const Shard& shard) {
  PathList list;
  list.Total = static_cast<int>(paths.size());
  for (int i = shard.K; i < list.Total; i += shard.N) list.Entries << ListEntry{i, paths[i], {}};
  return list;
}
