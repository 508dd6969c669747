#include "processing/records/RunUndo.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSysInfo>
#include <algorithm>

#include "processing/records/RunJournal.h"
#include "util/FileIdentity.h"
#include "util/FileWrite.h"
#include "util/Sha256.h"
#include "util/Trash.h"

namespace {

// The SHA-256 of the file's content (hex); empty when it cannot be read.
QByteArray ContentHash(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  Sha256 hash;
  QByteArray chunk(1 << 20, Qt::Uninitialized);
  for (;;) {
    const qint64 n = file.read(chunk.data(), chunk.size());
    if (n < 0) return {};
    if (n == 0) break;
    hash.Add(QByteArrayView(chunk.constData(), n));
  }
  return hash.Result().toHex();
}

// Whether the file at path is still exactly what the run wrote: size, modification time (when
// the run got to record it) and content.
bool Unchanged(const JournalEntry& entry) {
  const QFileInfo info(entry.Path);
  if (!info.isFile() || info.size() != entry.Size) return false;
  if (entry.MTime && info.lastModified().toMSecsSinceEpoch() != *entry.MTime) return false;
  return ContentHash(entry.Path) == entry.Sha256;
}

bool SameContent(const QString& a, const QString& b) {
  const QFileInfo infoA(a);
  const QFileInfo infoB(b);
  if (!infoA.isFile() || !infoB.isFile() || infoA.size() != infoB.size()) return false;
  const QByteArray hash = ContentHash(a);
  return !hash.isEmpty() && hash == ContentHash(b);
}

UndoItem Item(UndoItem::What what, const QString& path, const QString& detail = {}) {
  return UndoItem{what, path, detail};
}

UndoItem UndoCreated(const JournalEntry& entry) {
  using What = UndoItem::What;
  if (!QFileInfo::exists(entry.Path))
    return Item(What::Missing, entry.Path, QStringLiteral("not there any more"));
  if (!Unchanged(entry))
    return Item(What::Kept, entry.Path, QStringLiteral("changed since the run"));
  QFile file(entry.Path);
  if (!file.remove()) return Item(What::Failed, entry.Path, file.errorString());
  return Item(What::Removed, entry.Path);
}

UndoItem UndoReplaced(const JournalEntry& entry) {
  using What = UndoItem::What;
  if (entry.TrashFile.isEmpty())
    return Item(What::Missing, entry.Path, QStringLiteral("replaced without a copy in the Trash"));
  const TrashedFile kept{entry.TrashFile, entry.TrashInfo};
  if (!QFileInfo(entry.TrashFile).isFile())
    return Item(What::Missing, entry.Path,
                QStringLiteral("no longer in the Trash (%1)").arg(entry.TrashFile));
  // The run stopped after keeping the file and before replacing it: the name still holds the
  // kept file (the same file, or the same content when the Trash holds a copy).
  if (IsSameFile(entry.Path, entry.TrashFile) || SameContent(entry.Path, entry.TrashFile)) {
    DropFromTrash(kept);
    return Item(What::Restored, entry.Path);
  }
  if (QFileInfo::exists(entry.Path) && !Unchanged(entry))
    return Item(What::Kept, entry.Path,
                QStringLiteral("changed since the run; the replaced file stays in the Trash (%1)")
                    .arg(entry.TrashFile));
  try {
    RestoreFromTrash(kept, entry.Path);
  } catch (const TrashError& e) {
    return Item(What::Failed, entry.Path, e.Text());
  }
  return Item(What::Restored, entry.Path);
}

UndoItem UndoFolder(const JournalEntry& entry) {
  using What = UndoItem::What;
  if (QDir(entry.Path).isEmpty() && QDir().rmdir(entry.Path))
    return Item(What::Removed, entry.Path + QLatin1Char('/'));
  return Item(What::Kept, entry.Path + QLatin1Char('/'), QStringLiteral("not empty"));
}

// The folders the run wrote in, where a killed run may have left temporary files.
QStringList FoldersOf(const JournalContents& contents) {
  QStringList folders;
  QSet<QString> seen;
  const auto add = [&](const QString& folder) {
    if (folder.isEmpty() || seen.contains(folder)) return;
    seen.insert(folder);
    folders << folder;
  };
  add(contents.Destination);
  for (const JournalEntry& entry : contents.Entries)
    add(entry.What == JournalEntry::Kind::Folder ? entry.Path : QFileInfo(entry.Path).path());
  return folders;
}

}  // namespace

int UndoReport::Count(UndoItem::What what) const {
  return static_cast<int>(std::count_if(Items.cbegin(), Items.cend(),
                                        [what](const UndoItem& i) { return i.Result == what; }));
}

bool UndoReport::Complete() const {
  return AlreadyUndoneAt.isEmpty() && Count(UndoItem::What::Kept) == 0 &&
         Count(UndoItem::What::Missing) == 0 && Count(UndoItem::What::Failed) == 0 &&
         DamagedLines == 0 && Notes.isEmpty();
}

UndoReport UndoRun(const QString& journalPath) {
  const JournalContents contents = ReadJournal(journalPath);
  UndoReport report;
  report.Journal = journalPath;
  report.Started = contents.Started;
  report.DamagedLines = contents.DamagedLines;
  if (!contents.UndoneAt.isEmpty()) {
    report.AlreadyUndoneAt = contents.UndoneAt;
    return report;
  }
  if (!contents.Host.isEmpty() && contents.Host != QSysInfo::machineHostName())
    report.Notes << QStringLiteral("The run was made on %1; its files are looked for here.")
                        .arg(contents.Host);

  // A killed run's temporary files first, so that the folders it made can empty.
  const QDateTime now = QDateTime::currentDateTime().addSecs(1);
  for (const QString& folder : FoldersOf(contents)) RemoveLeftoverTemporaries(folder, now);

  for (auto it = contents.Entries.crbegin(); it != contents.Entries.crend(); ++it) {
    if (it->What == JournalEntry::Kind::Folder) {
      if (QFileInfo(it->Path).isDir()) report.Items << UndoFolder(*it);
    } else {
      report.Items << (it->Replaced ? UndoReplaced(*it) : UndoCreated(*it));
    }
  }
  try {
    MarkJournalUndone(journalPath);
  } catch (const JournalError& e) {
    report.Notes << e.Text() + QStringLiteral(" A second undo would try again.");
  }
  return report;
}

QString UndoSummary(const UndoReport& report) {
  const QString run =
      report.Started.isEmpty()
          ? QStringLiteral("the run of %1").arg(QFileInfo(report.Journal).fileName())
          : QStringLiteral("the run of %1")
                .arg(QString(report.Started).replace(QLatin1Char('T'), QLatin1Char(' ')));
  if (!report.AlreadyUndoneAt.isEmpty())
    return QStringLiteral("Nothing to do: %1 was undone already (%2).")
        .arg(run, report.AlreadyUndoneAt);
  using What = UndoItem::What;
  QString line = QStringLiteral("Undo of %1: %2 removed, %3 restored, %4 kept, %5 missing")
                     .arg(run)
                     .arg(report.Count(What::Removed))
                     .arg(report.Count(What::Restored))
                     .arg(report.Count(What::Kept))
                     .arg(report.Count(What::Missing));
  if (const int failed = report.Count(What::Failed))
    line += QStringLiteral(", %1 failed").arg(failed);
  return line + QLatin1Char('.');
}

QStringList UndoReportLines(const UndoReport& report) {
  QStringList lines;
  for (const UndoItem& item : report.Items) {
    static const char* const kWords[] = {"removed", "restored", "kept", "missing", "failed"};
    QString line =
        QString::fromLatin1(kWords[static_cast<int>(item.Result)]) + QLatin1Char('\t') + item.Path;
    if (!item.Detail.isEmpty()) line += QStringLiteral(": ") + item.Detail;
    lines << line;
  }
  if (report.DamagedLines > 0)
    lines << QStringLiteral(
                 "%1 line(s) of the journal could not be read; what they recorded is "
                 "not taken back.")
                 .arg(report.DamagedLines);
  lines << report.Notes;
  lines << UndoSummary(report);
  return lines;
}
