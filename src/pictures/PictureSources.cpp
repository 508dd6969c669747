/*
 * Finds picture files on disk and feeds them to a list model. ScanFolder walks a folder tree
 * breadth-first through a queue, keeping the files that pass the extension filter. On Unix it also
 * keeps the files that Qt's listing leaves out, found by UnrepresentableFileNames, and it records
 * each folder it cannot open. ExpandDrop turns dropped items into paths to add plus one "passed
 * over" line per item that gives nothing, calling ScanFolder for each dropped folder. AddPictures
 * is the one-thread loop: it tests each path with AcceptsPicture, reads its header and appends a
 * row, reporting through the optional hooks.
 */
#include "pictures/PictureSources.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <exception>
#include <queue>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <sys/stat.h>
#endif

#include "imaging/PictureIO.h"
#include "pictures/PictureListModel.h"
#include "util/NameOrder.h"
#include "util/PathText.h"
#include "util/Progress.h"

namespace {

// Takes the extension from the last dot, dot included, in lower case: "photo.JPG" gives ".jpg",
// "a.tar.gz" gives ".gz", "README" gives an empty string and ".hidden" gives ".hidden".
QString LowerExtensionOf(const QString& name) {
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? QString() : name.mid(dot).toLower();
}

// The files of folder whose names Qt's listing leaves out because their bytes are not valid in
// the system's encoding, each name decoded with U+FFFD for what it cannot represent. They are
// listed so that a run can say that they were not processed, instead of passing over them.
// *refusal receives the system's reason when the folder cannot be listed at all (Qt's listing
// says nothing then).
QStringList UnrepresentableFileNames(const QString& folder, QString* refusal) {
  QStringList names;
#ifdef Q_OS_UNIX
  DIR* dir = ::opendir(QFile::encodeName(folder).constData());
  // Opening the folder here is what supplies the system's reason; the caller treats any non-empty
  // refusal as "not listable" and skips the folder.
  if (!dir) {
    *refusal = qt_error_string(errno);
    return names;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const QByteArray raw(entry->d_name);
    const QString name = QFile::decodeName(raw);
    // A name whose bytes survive decoding and re-encoding unchanged is one Qt lists itself, so it
    // is skipped; "." and ".." always survive and are skipped too.
    if (QFile::encodeName(name) == raw) continue;
    struct stat st {};
    // fstatat works from the raw bytes relative to the open folder, since the decoded name cannot
    // reach the file; flag 0 follows links, so a link to a regular file counts. Folders with such
    // names are not entered.
    if (::fstatat(::dirfd(dir), entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode)) names << name;
  }
  ::closedir(dir);
#else
  // Here only the refusal is decided and no names are gathered.
  if (!QDir(folder).isReadable()) *refusal = QStringLiteral("Access denied");
#endif
  return names;
}

}  // namespace

QString UnreadableFolderText(const UnreadableFolder& folder) {
  return QStringLiteral("Cannot read the folder %1: %2").arg(folder.Path, folder.Reason);
}

QStringList ScanFolder(const QString& folder, const QString& filter, bool includeSubfolders,
                       const std::function<bool()>& stopRequested,
                       QList<UnreadableFolder>* unreadable) {
  // Any filter other than "*.*" loses its first character: "*.JPG" gives ".jpg", which is compared
  // with LowerExtensionOf.
  const bool everyFile = filter == QStringLiteral("*.*");
  const QString wanted = filter.mid(1).toLower();
  const QChar sep = PathSeparator();

  QString root = folder;
  // "/pics/" becomes "/pics" so that prefixes are not doubled; a lone "/" is kept as it is.
  if (root.size() > 1 && root.endsWith(sep)) root.chop(1);

  QStringList result;
  std::queue<QString> folders;
  folders.push(root);
  while (!folders.empty()) {
    const QString current = folders.front();
    folders.pop();
    // "/" stays "/" rather than becoming "//name".
    const QString prefix = current.endsWith(sep) ? current : current + sep;
    // An empty folder string is listed as the root, with "/" as its prefix.
    const QString listed = current.isEmpty() ? QString(sep) : current;
    QString refusal;
    const QStringList unrepresentable = UnrepresentableFileNames(listed, &refusal);
    // The folder is recorded with native separators and skipped, so none of its sub-folders is
    // reached.
    if (!refusal.isEmpty()) {
      if (unreadable) unreadable->append({QDir::toNativeSeparators(listed), refusal});
      continue;
    }
    QDirIterator it(listed, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
      // The stop test comes before each entry, so an abort ends a large folder at once.
      if (stopRequested && stopRequested()) return result;
      it.next();
      const QFileInfo info = it.fileInfo();
      const QString name = info.fileName();
      if (info.isDir()) {
        // Queued folders are listed after every folder already waiting, which gives the
        // level-by-level order.
        if (includeSubfolders && !name.startsWith(QLatin1Char('.')) && !info.isSymLink())
          folders.push(prefix + name);
      } else if (everyFile || LowerExtensionOf(name) == wanted) {
        result.append(prefix + name);
      }
    }
    // These names come after the folder's listed files and are filtered the same way.
    for (const QString& name : unrepresentable)
      if (everyFile || LowerExtensionOf(name) == wanted) result.append(prefix + name);
  }
  // By name, as file managers list a folder: the file system's own order differs from one
  // file system to the next, and it would decide the running numbers.
  SortFolderListing(result);
  return result;
}

QString NoPicturesText(const QString& folder, const QString& filter, bool includeSubfolders) {
  QString folderText = QDir::toNativeSeparators(folder);
  // This trims the folder the same way ScanFolder trims its root: "/pics/" with "*.jpg" and
  // sub-folders gives "No pictures matching *.jpg in /pics, or in its sub-folders".
  if (folderText.size() > 1 && folderText.endsWith(PathSeparator())) folderText.chop(1);
  return QStringLiteral("No pictures matching %1 in %2%3")
      .arg(filter, folderText,
           includeSubfolders ? QStringLiteral(", or in its sub-folders") : QString());
}

QString ScanNoticeText(const QString& folder, const QString& filter, bool includeSubfolders,
                       bool foundNone, const QStringList& unreadableLines) {
  constexpr int kShown = 12;
  QStringList parts;
  if (foundNone) parts << NoPicturesText(folder, filter, includeSubfolders) + QLatin1Char('.');
  if (!unreadableLines.isEmpty()) {
    QString lines = unreadableLines.mid(0, kShown).join(QLatin1Char('\n'));
    // With 15 lines, 12 are shown, followed by "... and 3 more".
    if (unreadableLines.size() > kShown)
      lines += QStringLiteral("\n... and %1 more").arg(unreadableLines.size() - kShown);
    parts << lines;
  }
  // The parts are separated by a blank line; the result is empty when neither part applies.
  return parts.join(QStringLiteral("\n\n"));
}

DroppedPictures ExpandDrop(const QStringList& paths, const QString& filter, bool includeSubfolders,
                           const std::function<bool()>& stopRequested) {
  DroppedPictures drop;
  for (const QString& path : paths) {
    // A stop keeps what the earlier items gave.
    if (stopRequested && stopRequested()) break;
    const QFileInfo info(path);
    if (info.isDir()) {
      QList<UnreadableFolder> unreadable;
      const QStringList found =
          ScanFolder(path, filter, includeSubfolders, stopRequested, &unreadable);
      for (const UnreadableFolder& folder : unreadable)
        drop.PassedOver << UnreadableFolderText(folder);
      // A folder that could not be read at all is said once, as unreadable.
      const bool unreadableItself = !unreadable.isEmpty() && found.isEmpty() &&
                                    QDir::cleanPath(unreadable.first().Path) ==
                                        QDir::cleanPath(QDir::toNativeSeparators(path));
      // With "*.*" the scan also returns files that are not pictures, so the folder counts as
      // empty only when no found file has a readable extension.
      bool any = false;
      for (const QString& file : found) any = any || CanReadExtension(file);
      // No second line is added for a folder already reported as unreadable, nor when the short
      // result comes from a stop.
      if (!any && !unreadableItself && !(stopRequested && stopRequested()))
        drop.PassedOver << NoPicturesText(path, filter, includeSubfolders);
      // Every found file goes on, including those the reader cannot read; AcceptsPicture turns
      // those away later.
      drop.Paths << found;
    } else if (!info.exists()) {
      drop.PassedOver << QStringLiteral("%1: the file is not there").arg(path);
    } else if (!CanReadExtension(path)) {
      drop.PassedOver << QStringLiteral("%1: not a kind of picture the program reads").arg(path);
    } else {
      drop.Paths << path;
    }
  }
  return drop;
}

bool IsPictureFile(const QString& path) {
  const QFileInfo info(path);
  return info.exists() && !info.isDir() && CanReadExtension(path);
}

bool AcceptsPicture(const PictureListModel& list, const QString& path) {
  return !list.IsInList(path) && IsPictureFile(path);
}

// This covers the names ScanFolder builds with U+FFFD: the extension is readable, but no file
// answers to the name.
bool IsMissingPicture(const QString& path) {
  return !QFileInfo::exists(path) && CanReadExtension(path);
}

int AddPictures(PictureListModel& list, const QStringList& paths, const AddPicturesHooks& hooks) {
  const int n = static_cast<int>(paths.size());
  // Nothing is reported for an empty list: no progress and no events.
  if (n == 0) return 0;
  // The first label and an event pass let the display appear before the first header is read.
  if (hooks.Progress) hooks.Progress(0, QStringLiteral("Loading pictures. Please wait..."));
  if (hooks.ProcessPendingEvents) hooks.ProcessPendingEvents();
  int added = 0;
  try {
    for (int i = 0; i < n; ++i) {
      // The abort is tested before each path, so it is noticed after the event pass of the
      // previous accepted path.
      if (hooks.AbortRequested && hooks.AbortRequested()) break;
      const QString& path = paths[i];
      // Paths already listed are also skipped here, so a path that appears twice gives one row.
      if (!AcceptsPicture(list, path)) continue;
      list.AddPictureRow(path, ReadHeaderFacts(path));
      ++added;
      // Events run only after an accepted path, so a long run of rejected paths does not let the
      // window answer.
      if (hooks.ProcessPendingEvents) hooks.ProcessPendingEvents();
      // The percent uses the path's position among all paths, not the count added: for n = 4,
      // accepting the third path (i = 2) shows "[3 / 4]".
      if (hooks.Progress) {
        hooks.Progress(
            ProgressPercent(i, n),
            QStringLiteral("Loading pictures. Please wait... [%1 / %2]").arg(i + 1).arg(n));
      }
    }
  } catch (const std::exception&) {
    // An error ends the loading; the rows added so far stay.
  }
  return added;
}
