/*
 * Takes a run back by its journal. UndoRun reads the journal and returns at once when it records
 * an "undone". Otherwise it has an Undoer clear the temporaries a killed run left in the
 * destination's folders, then walk the entries from last to first: it removes outputs the run
 * made, puts replaced files back from the Trash and removes empty folders the run made. Each step
 * taken back is appended to the journal as it happens, and "undone" only once the walk ends
 * without a stop. Destination limits every change to the recorded folder. The remaining functions
 * turn the UndoReport into text and decide whether the start number may go back.
 */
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
#include "util/Trash.h"

namespace {

using What = UndoItem::What;

#ifdef Q_OS_WIN
// Paths are compared the way the platform's file system compares names: on Windows case does not
// matter.
constexpr Qt::CaseSensitivity kPathCase = Qt::CaseInsensitive;
#else
constexpr Qt::CaseSensitivity kPathCase = Qt::CaseSensitive;
#endif

// Whether path is folder or below it; both clean and absolute.
bool AtOrBelow(const QString& path, const QString& folder) {
  // Example: folder "/out" gives the prefix "/out/", which "/out/a.txt" matches and "/outer/a.txt"
  // does not; a bare startsWith("/out") would take both. A folder of "/" keeps its prefix "/".
  if (path.compare(folder, kPathCase) == 0) return true;
  const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
  return path.startsWith(prefix, kPathCase);
}

// The run's destination as its journal's first record names it: the only part of the disk that
// undo touches. A path counts as inside when its text lies below the destination's, and the
// folder it is in really does too (no symbolic link inside leads out).
class Destination {
 public:
  // A missing or relative recording leaves Root empty, so Known is false and Holds refuses every
  // path. RealRoot is empty when the destination does not exist now.
  explicit Destination(const QString& recorded) {
    if (recorded.isEmpty() || QDir::isRelativePath(recorded)) return;
    Root = QDir::cleanPath(recorded);
    RealRoot = QFileInfo(Root).canonicalFilePath();
  }

  bool Known() const { return !Root.isEmpty(); }
  const QString& Path() const { return Root; }

  // Whether path names a file or folder below the destination (or, with itself set, the
  // destination itself).
  bool Holds(const QString& path, bool itself = false) const {
    // A path must already be clean: "/out/../etc" differs from its clean form and is refused
    // rather than cleaned.
    if (!Known() || QDir::isRelativePath(path) || QDir::cleanPath(path) != path) return false;
    // The destination itself counts only for callers that allow it, such as a folder record naming
    // it, or the destination's own temporaries.
    if (path.compare(Root, kPathCase) == 0) return itself;
    if (!AtOrBelow(path, Root)) return false;
    // The nearest existing folder above it is inside for real.
    QString folder = QFileInfo(path).path();
    // Climbs over folders that no longer exist. If it reaches the destination without finding one,
    // nothing on disk can lead out, and the text check stands.
    while (!QFileInfo(folder).isDir()) {
      if (folder.compare(Root, kPathCase) == 0 || !AtOrBelow(folder, Root)) return true;
      folder = QFileInfo(folder).path();
    }
    // The canonical path resolves symbolic links, so a folder inside that links to somewhere
    // outside fails here. An empty canonical path, for a destination or folder that cannot be
    // resolved, also fails.
    const QString real = QFileInfo(folder).canonicalFilePath();
    return !RealRoot.isEmpty() && !real.isEmpty() && AtOrBelow(real, RealRoot);
  }

  // The detail of every item kept because Holds refused its path.
  QString OutsideText() const {
    return Known() ? QStringLiteral("outside the run's destination %1; left as it is").arg(Root)
                   : QStringLiteral(
                         "the journal does not name the run's destination as a full path; "
                         "left as it is");
  }

 private:
  QString Root;
  QString RealRoot;
};

UndoItem Item(What what, const QString& path, const QString& detail = {}) {
  return UndoItem{what, false, path, detail};
}

class Undoer {
 public:
  // The milliseconds are preferred to the text. When neither is there or readable, Start stays
  // invalid, and OutputDifference then calls every output without a recorded time changed.
  Undoer(const JournalContents& contents, const QString& journalPath)
      : Contents(contents), Dest(contents.Destination), Journal(journalPath) {
    if (contents.StartedMs)
      Start = QDateTime::fromMSecsSinceEpoch(*contents.StartedMs);
    else
      Start = QDateTime::fromString(contents.Started, Qt::ISODate);
  }

  // The temporary files a killed run left in the destination's folders, so that the folders
  // it made can empty.
  void RemoveTemporaries() {
    // Each folder is added once. Folders outside the destination, not folders now, or symbolic
    // links are passed over, so cleaning never follows a link.
    QStringList folders;
    QSet<QString> seen;
    const auto add = [&](const QString& folder) {
      if (seen.contains(folder) || !Dest.Holds(folder, true) || !QFileInfo(folder).isDir() ||
          QFileInfo(folder).isSymLink())
        return;
      seen.insert(folder);
      folders << folder;
    };
    if (Dest.Known()) add(Dest.Path());
    for (const JournalEntry& entry : Contents.Entries)
      add(entry.What == JournalEntry::Kind::Folder ? entry.Path : QFileInfo(entry.Path).path());
    // The time bound handed to the cleaning is one second ahead of now.
    const QDateTime now = QDateTime::currentDateTime().addSecs(1);
    for (const QString& folder : folders) RemoveLeftoverTemporaries(folder, now);
  }

  // Outputs taken back are recorded in the journal unless it records that step already, so an undo
  // run twice does not append the same step again. Folder steps are never recorded.
  UndoItem Step(int index) {
    const JournalEntry& entry = Contents.Entries.at(index);
    if (entry.What == JournalEntry::Kind::Folder) return UndoFolder(entry);
    UndoItem item = entry.Replaced ? UndoReplaced(index, entry) : UndoCreated(index, entry);
    const bool taken = item.Result == What::Removed || item.Result == What::Restored;
    if (taken && !Contents.TakenBack.contains(index)) Record(index, entry.Path, item.Result);
    return item;
  }

  // Skipped after a failed journal write, which Record has already noted. The "undone" record
  // makes the next undo stop with AlreadyUndoneAt.
  void Finish() {
    if (!JournalTrouble.isEmpty()) return;  // said already
    try {
      Journal.Undone();
    } catch (const JournalError& e) {
      Notes << e.Text() + QStringLiteral(" A second undo would try again.");
    }
  }

  QStringList Notes;

 private:
  // Why the file at entry.Path is not exactly the run's output; empty when it is.
  QString OutputDifference(const JournalEntry& entry) const {
    // The file is the run's output only when size, modification time and SHA-256 all match the
    // record. A file that cannot be read counts as changed.
    const std::optional<ContentIdentity> now = ReadContentIdentity(entry.Path);
    if (!now || now->Size != entry.Size) return QStringLiteral("changed since the run");
    if (entry.MTime) {
      if (now->MTimeMs != *entry.MTime) return QStringLiteral("changed since the run");
    } else {
      // The run stopped between the output's taking its name and the record of its time: it
      // is the run's only when it took a name since the run began. File times come from a
      // coarser clock than the run's start, and some file systems round them to one or two
      // seconds: two seconds of leeway.
      if (!Start.isValid() || QFileInfo(entry.Path).metadataChangeTime() < Start.addSecs(-2))
        return QStringLiteral("changed since the run");
    }
    return now->Sha256 == entry.Sha256 ? QString() : QStringLiteral("changed since the run");
  }

  // Whether the file at path is the one the run kept in the Trash, by its recorded identity.
  static bool IsKeptFile(const QString& path, const ContentIdentity& kept) {
    const std::optional<ContentIdentity> now = ReadContentIdentity(path);
    return now && now->Size == kept.Size && now->MTimeMs == kept.MTimeMs &&
           (kept.Sha256.isEmpty() || now->Sha256 == kept.Sha256);
  }

  // Both files must be readable, of one size and with equal, non-empty hashes; two unreadable
  // hashes never match.
  static bool SameContent(const QString& a, const QString& b) {
    const std::optional<ContentIdentity> first = ReadContentIdentity(a);
    const std::optional<ContentIdentity> second = ReadContentIdentity(b);
    return first && second && first->Size == second->Size && !first->Sha256.isEmpty() &&
           first->Sha256 == second->Sha256;
  }

  // A broken symbolic link counts as there: exists() follows the link and fails, isSymLink() does
  // not.
  static bool Exists(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
  }

  // Order: outside the destination, kept; gone, removed when an earlier undo recorded that, else
  // missing; changed, kept; otherwise deleted.
  UndoItem UndoCreated(int index, const JournalEntry& entry) {
    if (!Dest.Holds(entry.Path)) return Item(What::Kept, entry.Path, Dest.OutsideText());
    if (!Exists(entry.Path)) {
      // Removed by an undo that was stopped before its end.
      if (Contents.TakenBack.value(index) == QLatin1String("removed"))
        return Item(What::Removed, entry.Path);
      return Item(What::Missing, entry.Path, QStringLiteral("not there any more"));
    }
    const QString difference = OutputDifference(entry);
    if (!difference.isEmpty()) return Item(What::Kept, entry.Path, difference);
    QFile file(entry.Path);
    if (!file.remove()) return Item(What::Failed, entry.Path, file.errorString());
    return Item(What::Removed, entry.Path);
  }

  // A run that kept no copy is treated as Gone without asking the Trash. An entry whose names are
  // not a Trash entry is refused before anything else.
  UndoItem UndoReplaced(int index, const JournalEntry& entry) {
    if (!Dest.Holds(entry.Path)) return Item(What::Kept, entry.Path, Dest.OutsideText());
    const TrashedFile kept{entry.TrashFile, entry.TrashInfo};
    const TrashEntryState state =
        entry.TrashFile.isEmpty() ? TrashEntryState::Gone : CheckTrashEntry(kept, entry.Path);
    if (state == TrashEntryState::NotATrashEntry)
      return Item(What::Kept, entry.Path,
                  QStringLiteral("the journal names %1 and %2 as its place in the Trash, which "
                                 "are no entry of a Trash folder; left as it is")
                      .arg(entry.TrashFile, entry.TrashInfo));

    // The name holds the kept file already: the run stopped after keeping it and before
    // replacing it, or an earlier undo put it back. A second link or a copy of it left in the
    // Trash goes.
    const bool holdsKept =
        entry.Kept ? IsKeptFile(entry.Path, *entry.Kept)
                   : state == TrashEntryState::Holds && (IsSameFile(entry.Path, entry.TrashFile) ||
                                                         SameContent(entry.Path, entry.TrashFile));
    if (holdsKept) {
      // The Trash copy is dropped only when it is that same file or content. A Trash entry that
      // matches neither stays, even when the recorded identity matched.
      if (state == TrashEntryState::Holds &&
          (IsSameFile(entry.Path, entry.TrashFile) || SameContent(entry.Path, entry.TrashFile)))
        DropFromTrash(kept);
      return Item(What::Restored, entry.Path);
    }
    // Without a recorded identity, an earlier undo's "restored" record is trusted.
    if (!entry.Kept && Contents.TakenBack.value(index) == QLatin1String("restored"))
      return Item(What::Restored, entry.Path);

    // No copy was kept, so nothing can be restored; the run's output is left at the name.
    if (entry.TrashFile.isEmpty())
      return Item(What::Missing, entry.Path,
                  QStringLiteral("replaced without a copy in the Trash"));
    if (state == TrashEntryState::Gone)
      return Item(What::Missing, entry.Path,
                  QStringLiteral("no longer in the Trash (%1)").arg(entry.TrashFile));
    // With a recorded identity, the Trash file must still match it, so another file that took the
    // Trash name is never restored.
    if (state == TrashEntryState::OtherFile ||
        (entry.Kept && !IsKeptFile(entry.TrashFile, *entry.Kept)))
      return Item(What::Missing, entry.Path,
                  QStringLiteral("no longer in the Trash (%1 holds another file now)")
                      .arg(entry.TrashFile));
    // Whatever now holds the name must be the run's untouched output before it is overwritten; a
    // free name is simply restored into.
    if (Exists(entry.Path)) {
      const QString difference = OutputDifference(entry);
      if (!difference.isEmpty())
        return Item(
            What::Kept, entry.Path,
            difference +
                QStringLiteral("; the replaced file stays in the Trash (%1)").arg(entry.TrashFile));
    }
    try {
      RestoreFromTrash(kept, entry.Path);
    } catch (const TrashError& e) {
      return Item(What::Failed, entry.Path, e.Text());
    }
    // Without a recorded identity, whatever the Trash holds under that name was restored, and the
    // detail says so.
    if (!entry.Kept)
      return Item(What::Restored, entry.Path,
                  QStringLiteral("from %1, the Trash's file of that name (the journal does not "
                                 "record what the replaced file held)")
                      .arg(entry.TrashFile));
    return Item(What::Restored, entry.Path);
  }

  UndoItem UndoFolder(const JournalEntry& entry) {
    UndoItem item = UndoFolderItem(entry);
    item.Folder = true;
    return item;
  }

  UndoItem UndoFolderItem(const JournalEntry& entry) {
    // The trailing separator marks the item as a folder in the report lines.
    const QString shown = entry.Path + QLatin1Char('/');
    if (!Dest.Holds(entry.Path, true)) return Item(What::Kept, shown, Dest.OutsideText());
    const QFileInfo info(entry.Path);
    if (info.isSymLink() || !info.isDir())
      return Item(What::Kept, shown, QStringLiteral("not a folder the run made"));
    // Only an empty, real folder is removed. A failed rmdir of an empty folder is reported as "not
    // empty" too.
    if (QDir(entry.Path).isEmpty() && QDir().rmdir(entry.Path)) return Item(What::Removed, shown);
    return Item(What::Kept, shown, QStringLiteral("not empty"));
  }

  // After the first failed write no more records are tried, and Finish writes no "undone", so the
  // journal never claims more than it holds.
  void Record(int index, const QString& path, What result) {
    if (!JournalTrouble.isEmpty()) return;
    try {
      Journal.TookBack(
          index, path,
          result == What::Removed ? QStringLiteral("removed") : QStringLiteral("restored"));
    } catch (const JournalError& e) {
      JournalTrouble = e.Text();
      Notes << e.Text() + QStringLiteral(
                              " The journal does not record this undo: a second undo would try "
                              "again, and report the files removed now as missing.");
    }
  }

  const JournalContents& Contents;
  Destination Dest;
  UndoJournal Journal;
  QDateTime Start;
  QString JournalTrouble;  // why the journal could not be written to; empty while it could
};

}  // namespace

// Folder items are counted apart: Count leaves them out, FolderCount counts only them.
int UndoReport::Count(UndoItem::What what) const {
  return static_cast<int>(std::count_if(Items.cbegin(), Items.cend(), [what](const UndoItem& i) {
    return !i.Folder && i.Result == what;
  }));
}

int UndoReport::FolderCount(UndoItem::What what) const {
  return static_cast<int>(std::count_if(Items.cbegin(), Items.cend(), [what](const UndoItem& i) {
    return i.Folder && i.Result == what;
  }));
}

// Any note, such as the one about another host, any damaged line, or any item not taken back makes
// the undo incomplete.
bool UndoReport::Complete() const {
  return AlreadyUndoneAt.isEmpty() && !Stopped && Count(UndoItem::What::Kept) == 0 &&
         FolderCount(UndoItem::What::Kept) == 0 && Count(UndoItem::What::Missing) == 0 &&
         Count(UndoItem::What::Failed) == 0 && DamagedLines == 0 && Notes.isEmpty();
}

// ReadJournal's QuillomarError reaches the caller, before anything is touched.
UndoReport UndoRun(const QString& journalPath, const UndoOptions& options) {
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

  Undoer undoer(contents, journalPath);
  undoer.RemoveTemporaries();
  // Walks backwards, so outputs inside a folder the run made are gone before that folder is tried,
  // and inner folders before outer ones.
  for (int index = static_cast<int>(contents.Entries.size()) - 1; index >= 0; --index) {
    // The stop is checked before each step. Every output not reached counts as left, but only
    // folders that still exist do.
    if (options.StopRequested && options.StopRequested()) {
      report.Stopped = true;
      for (int left = 0; left <= index; ++left) {
        const JournalEntry& entry = contents.Entries.at(left);
        if (entry.What == JournalEntry::Kind::Output)
          ++report.FilesLeft;
        else if (QFileInfo(entry.Path).isDir())
          ++report.FoldersLeft;
      }
      break;
    }
    const JournalEntry& entry = contents.Entries.at(index);
    // A folder that is gone already (an earlier undo, or the user) is not worth a line.
    if (entry.What == JournalEntry::Kind::Folder && !QFileInfo(entry.Path).isDir() &&
        !QFileInfo(entry.Path).isSymLink())
      continue;
    // ItemDone sees each item as soon as it is done, before the next step.
    report.Items << undoer.Step(index);
    if (options.ItemDone) options.ItemDone(report.Items.constLast());
  }
  // An interrupted undo writes no "undone", so undoing again goes on from the steps the journal
  // recorded.
  if (!report.Stopped) undoer.Finish();
  report.Notes << undoer.Notes;
  return report;
}

// A time that does not parse as ISO 8601 is shown as recorded.
QString JournalTimeText(const QString& recorded) {
  const QDateTime time = QDateTime::fromString(recorded, Qt::ISODate);
  return time.isValid() ? time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : recorded;
}

namespace {

QString FoldersText(int n) {
  return n == 1 ? QStringLiteral("1 folder") : QStringLiteral("%1 folders").arg(n);
}

// "; 1 folder removed, 2 folders kept" for the folders of the report; empty without any.
QString FolderSummary(const UndoReport& report) {
  QStringList parts;
  if (const int removed = report.FolderCount(What::Removed))
    parts << FoldersText(removed) + QStringLiteral(" removed");
  if (const int kept = report.FolderCount(What::Kept))
    parts << FoldersText(kept) + QStringLiteral(" kept");
  if (const int failed = report.FolderCount(What::Failed))
    parts << FoldersText(failed) + QStringLiteral(" failed");
  return parts.isEmpty() ? QString() : QStringLiteral("; ") + parts.join(QStringLiteral(", "));
}

}  // namespace

// Example: "Undo of the run of <time>: 3 removed, 1 restored, 0 kept, 0 missing; 1 folder
// removed." A journal without its first record is named by its file name instead.
QString UndoSummary(const UndoReport& report) {
  const QString run =
      report.Started.isEmpty()
          ? QStringLiteral("the run of %1").arg(QFileInfo(report.Journal).fileName())
          : QStringLiteral("the run of %1").arg(JournalTimeText(report.Started));
  if (!report.AlreadyUndoneAt.isEmpty())
    return QStringLiteral("Nothing to do: %1 was undone already (%2).")
        .arg(run, JournalTimeText(report.AlreadyUndoneAt));
  QString line = QStringLiteral("Undo of %1: %2 removed, %3 restored, %4 kept, %5 missing")
                     .arg(run)
                     .arg(report.Count(What::Removed))
                     .arg(report.Count(What::Restored))
                     .arg(report.Count(What::Kept))
                     .arg(report.Count(What::Missing));
  if (const int failed = report.Count(What::Failed))
    line += QStringLiteral(", %1 failed").arg(failed);
  line += FolderSummary(report);
  if (!report.Stopped) return line + QLatin1Char('.');
  QString left = report.FilesLeft == 1 ? QStringLiteral("1 file")
                                       : QStringLiteral("%1 files").arg(report.FilesLeft);
  // Example: 2 files and 1 folder left give "2 files and 1 folder left, not taken back yet".
  if (report.FoldersLeft > 0)
    left += report.FoldersLeft == 1 ? QStringLiteral(" and 1 folder")
                                    : QStringLiteral(" and %1 folders").arg(report.FoldersLeft);
  return QStringLiteral("Interrupted: ") + line +
         QStringLiteral("; %1 left, not taken back yet: undo the run again to go on.").arg(left);
}

QString UndoItemLine(const UndoItem& item) {
  // The words are indexed by the numeric value of What, so they must stay in the order of its
  // values: removed, restored, kept, missing, failed.
  static const char* const kWords[] = {"removed", "restored", "kept", "missing", "failed"};
  QString line =
      QString::fromLatin1(kWords[static_cast<int>(item.Result)]) + QLatin1Char('\t') + item.Path;
  if (!item.Detail.isEmpty()) line += QStringLiteral(": ") + item.Detail;
  return line;
}

// The damaged-line count comes first, then the notes, and the summary last.
QStringList UndoClosingLines(const UndoReport& report) {
  QStringList lines;
  if (report.DamagedLines > 0)
    lines << QStringLiteral(
                 "%1 line(s) of the journal could not be read; what they recorded is "
                 "not taken back.")
                 .arg(report.DamagedLines);
  lines << report.Notes;
  lines << UndoSummary(report);
  return lines;
}

QStringList UndoReportLines(const UndoReport& report) {
  QStringList lines;
  for (const UndoItem& item : report.Items) lines << UndoItemLine(item);
  return lines << UndoClosingLines(report);
}

// A shorter line than UndoSummary: kept, missing, failed and removed folders appear only when
// there are any.
QString UndoStatusText(const UndoReport& report) {
  if (!report.AlreadyUndoneAt.isEmpty()) return QStringLiteral("Undone already");
  const int removed = report.Count(What::Removed);
  QString line =
      (report.Stopped ? QStringLiteral("Undo interrupted: ") : QStringLiteral("Undone: ")) +
      (removed == 1 ? QStringLiteral("1 file removed")
                    : QStringLiteral("%1 files removed").arg(removed)) +
      QStringLiteral(", %1 restored").arg(report.Count(What::Restored));
  if (const int kept = report.Count(What::Kept)) line += QStringLiteral(", %1 kept").arg(kept);
  if (const int missing = report.Count(What::Missing))
    line += QStringLiteral(", %1 missing").arg(missing);
  if (const int failed = report.Count(What::Failed))
    line += QStringLiteral(", %1 failed").arg(failed);
  if (const int folders = report.FolderCount(What::Removed))
    line += QStringLiteral(", ") + FoldersText(folders) + QStringLiteral(" removed");
  return line;
}

// Example: a run that began at 10 and left 14 gives back 10 while the setting still reads 14. At
// 15, another run has taken numbers since, and nothing changes.
std::optional<int> StartNoToRestore(const JournalContents& contents, const UndoReport& report,
                                    int current) {
  // A file of the run left in place still holds its number: a number given again would meet it.
  if (!contents.StartNo || !contents.StartNoLeft || *contents.StartNoLeft != current ||
      !report.AlreadyUndoneAt.isEmpty() || report.Stopped || report.Count(What::Kept) > 0 ||
      report.Count(What::Failed) > 0)
    return std::nullopt;
  return contents.StartNo;
}
