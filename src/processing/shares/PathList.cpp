#include "processing/shares/PathList.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <cstring>

#include "util/Errors.h"

namespace {

constexpr qint64 kBlockSize = 1 << 20;

// The entry of one line (without its separator) at index.
ListEntry EntryOf(QByteArray line, int index, const ListFormat& format) {
  ListEntry entry;
  entry.Index = index;
  if (format.Separator == '\n' && line.endsWith('\r')) line.chop(1);
  const int number = index + 1;
  if (line.isEmpty()) {
    entry.Problem = QStringLiteral("Line %1 of the list is empty.").arg(number);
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

}  // namespace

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
  QByteArray pending;  // the start of a line that the last block cut
  const auto take = [&](const char* begin, qsizetype size) {
    const int index = list.Total++;
    if (!everyEntry && !shard.Takes(index)) return;
    ListEntry entry = EntryOf(QByteArray(begin, size), index, format);
    if (everyEntry) everyEntry(entry);
    if (shard.Takes(index)) list.Entries << std::move(entry);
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
      if (pending.isEmpty()) {
        take(data + start, i - start);
      } else {
        pending.append(data + start, i - start);
        take(pending.constData(), pending.size());
        pending.clear();
      }
      start = i + 1;
    }
    pending.append(data + start, got - start);
  }
  if (!pending.isEmpty()) take(pending.constData(), pending.size());
  return list;
}

PathList ShareOf(const QStringList& paths, const Shard& shard) {
  PathList list;
  list.Total = static_cast<int>(paths.size());
  for (int i = shard.K; i < list.Total; i += shard.N) list.Entries << ListEntry{i, paths[i], {}};
  return list;
}
