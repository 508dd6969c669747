#include "util/NameOrder.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QDir>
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

// A path of a listing split into its names, with the collation key of each made once.
struct ListedPath {
  QString Path;
  QStringList Names;
  std::vector<QCollatorSortKey> Keys;
};

bool ListedBefore(const ListedPath& a, const ListedPath& b) {
  if (a.Names.size() != b.Names.size()) return a.Names.size() < b.Names.size();
  for (qsizetype i = 0; i < a.Names.size(); ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    if (const int byCollation = a.Keys[k].compare(b.Keys[k]); byCollation != 0)
      return byCollation < 0;
    if (const int byCode = a.Names[i].compare(b.Names[i]); byCode != 0) return byCode < 0;
  }
  return false;
}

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
  std::vector<ListedPath> listed;
  listed.reserve(static_cast<std::size_t>(paths.size()));
  for (const QString& path : paths) {
    ListedPath entry{path, QDir::fromNativeSeparators(path).split(QLatin1Char('/')), {}};
    entry.Keys.reserve(static_cast<std::size_t>(entry.Names.size()));
    for (const QString& name : entry.Names) entry.Keys.push_back(collator.sortKey(name));
    listed.push_back(std::move(entry));
  }
  std::sort(listed.begin(), listed.end(), ListedBefore);
  for (qsizetype i = 0; i < paths.size(); ++i)
    paths[i] = std::move(listed[static_cast<std::size_t>(i)].Path);
}
