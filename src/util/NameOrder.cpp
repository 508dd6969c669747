#include "util/NameOrder.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QDir>
#include <QHash>
#include <QLocale>
#include <algorithm>
#include <vector>

namespace {

// The collator of the names. A fixed locale rather than the user's: its order is the root
// order of the Unicode Collation Algorithm (English has no rules of its own), and the "C"
// locale would give up the numeric comparison. QCollator is reentrant, not thread-safe: one
// per thread (folder scans run on workers).
QCollator& NameCollator() {
  thread_local QCollator collator = [] {
    QCollator made{QLocale(QLocale::English, QLocale::UnitedStates)};
    made.setNumericMode(true);
    made.setCaseSensitivity(Qt::CaseInsensitive);
    made.setIgnorePunctuation(false);
    return made;
  }();
  return collator;
}

// A folder of a listing: its names from the top down, with the collation key of each.
struct ListedFolder {
  QStringList Names;
  std::vector<QCollatorSortKey> Keys;
};

// Whether folder a comes before folder b: the shallower first, then name by name.
bool FolderBefore(const ListedFolder& a, const ListedFolder& b) {
  if (a.Names.size() != b.Names.size()) return a.Names.size() < b.Names.size();
  for (qsizetype i = 0; i < a.Names.size(); ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    if (const int byCollation = a.Keys[k].compare(b.Keys[k]); byCollation != 0)
      return byCollation < 0;
    if (const int byCode = a.Names[i].compare(b.Names[i]); byCode != 0) return byCode < 0;
  }
  return false;
}

// A file of a listing: its folder's place in the order of the folders, and its own name.
struct ListedFile {
  int FolderRank;
  QString Name;
  QCollatorSortKey Key;
  QString Path;
};

}  // namespace

int CompareNames(const QString& a, const QString& b) {
  if (const int byCollation = NameCollator().compare(a, b); byCollation != 0) return byCollation;
  return a.compare(b);
}

void SortNames(QStringList& names) {
  std::sort(names.begin(), names.end(),
            [](const QString& a, const QString& b) { return CompareNames(a, b) < 0; });
}

void SortFolderListing(QStringList& paths) {
  const QCollator& collator = NameCollator();
  // Each folder's names are keyed once, however many files it holds.
  QHash<QString, int> folderIndex;
  std::vector<ListedFolder> folders;
  std::vector<ListedFile> files;
  files.reserve(static_cast<std::size_t>(paths.size()));
  for (QString& path : paths) {
    const QString portable = QDir::fromNativeSeparators(path);
    const qsizetype slash = portable.lastIndexOf(QLatin1Char('/'));
    const QString folder = portable.left(slash + 1);
    auto found = folderIndex.constFind(folder);
    if (found == folderIndex.cend()) {
      ListedFolder listed{folder.split(QLatin1Char('/')), {}};
      for (const QString& name : listed.Names) listed.Keys.push_back(collator.sortKey(name));
      found = folderIndex.insert(folder, static_cast<int>(folders.size()));
      folders.push_back(std::move(listed));
    }
    const QString name = portable.mid(slash + 1);
    files.push_back({*found, name, collator.sortKey(name), std::move(path)});
  }
  std::vector<int> order(folders.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  std::sort(order.begin(), order.end(), [&folders](int a, int b) {
    return FolderBefore(folders[static_cast<std::size_t>(a)], folders[static_cast<std::size_t>(b)]);
  });
  std::vector<int> rank(folders.size());
  for (std::size_t i = 0; i < order.size(); ++i)
    rank[static_cast<std::size_t>(order[i])] = static_cast<int>(i);
  for (ListedFile& file : files) file.FolderRank = rank[static_cast<std::size_t>(file.FolderRank)];
  std::sort(files.begin(), files.end(), [](const ListedFile& a, const ListedFile& b) {
    if (a.FolderRank != b.FolderRank) return a.FolderRank < b.FolderRank;
    if (const int byCollation = a.Key.compare(b.Key); byCollation != 0) return byCollation < 0;
    return a.Name.compare(b.Name) < 0;
  });
  for (qsizetype i = 0; i < paths.size(); ++i)
    paths[i] = std::move(files[static_cast<std::size_t>(i)].Path);
}
