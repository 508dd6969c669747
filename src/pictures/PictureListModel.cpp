/*
 * Rows hold the entries in the order they were added, and PathIndex holds the same set of paths;
 * every method that adds, removes or clears rows updates both, so IsInList answers from the set
 * while RowOf still searches the vector. Each change is wrapped in the matching begin and end
 * calls so that attached views stay in step with Rows. Rows are only ever appended at the end, and
 * RemoveRowsAt removes from the highest row down so that the row numbers still to be removed keep
 * their meaning.
 */
#include "pictures/PictureListModel.h"

#include <algorithm>

namespace {

// Indexed by PictureEntry::Column, so the order must match the enum.
const char* const kCaptions[PictureEntry::ColumnCount] = {"Filename", "File Type", "Dimensions(px)",
                                                          "Colors",   "File Size", "DPI"};

}  // namespace

int PictureListModel::rowCount(const QModelIndex& parent) const {
  // A flat table: a valid parent has no children.
  return parent.isValid() ? 0 : Count();
}

int PictureListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : PictureEntry::ColumnCount;
}

QVariant PictureListModel::data(const QModelIndex& index, int role) const {
  // An index past the end, from a view not yet told of a removal, gives an empty value rather than
  // reading beyond Rows.
  if (!index.isValid() || index.row() >= Count()) return {};
  if (role == Qt::DisplayRole) return Rows[index.row()].Text(index.column());
  if (role == Qt::TextAlignmentRole) {
    // Path and type read from the left, the numbers from the right.
    const bool left = index.column() <= PictureEntry::FileType;
    return QVariant::fromValue(Qt::AlignVCenter | (left ? Qt::AlignLeft : Qt::AlignRight));
  }
  return {};
}

QVariant PictureListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Only the column captions exist; vertical headers and out-of-range sections give nothing.
  if (orientation != Qt::Horizontal || section < 0 || section >= PictureEntry::ColumnCount)
    return {};
  if (role == Qt::DisplayRole) return QString::fromLatin1(kCaptions[section]);
  if (role == Qt::TextAlignmentRole) {
    const bool left = section <= PictureEntry::FileType;
    return QVariant::fromValue(Qt::AlignVCenter | (left ? Qt::AlignLeft : Qt::AlignRight));
  }
  return {};
}

bool PictureListModel::removeRows(int row, int count, const QModelIndex& parent) {
  // A range that is empty or reaches past the last row is refused as a whole, and nothing is
  // removed.
  if (parent.isValid() || row < 0 || count <= 0 || row + count > Count()) return false;
  beginRemoveRows({}, row, row + count - 1);
  // The paths leave the index while Rows[i] still holds them, before the erase.
  for (int i = row; i < row + count; ++i) PathIndex.remove(Rows[i].Path);
  Rows.erase(Rows.begin() + row, Rows.begin() + row + count);
  endRemoveRows();
  return true;
}

void PictureListModel::AddPictureRow(const QString& path, const HeaderFacts& facts) {
  // One row at the end: the first and last inserted row are both the old Count().
  beginInsertRows({}, Count(), Count());
  Rows.push_back(MakePictureEntry(path, facts));
  PathIndex.insert(path);
  endInsertRows();
}

void PictureListModel::AppendEntries(std::vector<PictureEntry> rows) {
  if (rows.empty()) return;
  // For example, 3 rows onto a list of 10 are announced as rows 10 to 12.
  beginInsertRows({}, Count(), Count() + static_cast<int>(rows.size()) - 1);
  Rows.reserve(Rows.size() + rows.size());
  for (PictureEntry& e : rows) {
    PathIndex.insert(e.Path);
    Rows.push_back(std::move(e));
  }
  endInsertRows();
}

bool PictureListModel::IsInList(const QString& path) const { return PathIndex.contains(path); }

int PictureListModel::RowOf(const QString& path) const {
  // A path that is not listed is answered from the set without a scan; a listed one is then found
  // by a linear search, which always succeeds because Rows and PathIndex hold the same paths.
  if (!IsInList(path)) return -1;
  const auto it = std::find_if(Rows.begin(), Rows.end(),
                               [&path](const PictureEntry& e) { return e.Path == path; });
  return static_cast<int>(it - Rows.begin());
}

void PictureListModel::RefreshRow(const QString& path, const HeaderFacts& facts) {
  const int row = RowOf(path);
  if (row < 0) return;
  Rows[row] = MakePictureEntry(path, facts);
  // Every column may change, since the whole entry was rebuilt from facts.
  emit dataChanged(index(row, 0), index(row, PictureEntry::ColumnCount - 1));
}

// For example {5, 2, 3, 7, 6} sorts to 2, 3, 5, 6, 7; the run 5..7 is removed first as
// removeRows(5, 3), then 2..3 as removeRows(2, 2), so that the lower row numbers are unchanged by
// each removal.
void PictureListModel::RemoveRowsAt(QList<int> rows) {
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  int i = static_cast<int>(rows.size()) - 1;
  while (i >= 0) {
    int first = i;
    while (first > 0 && rows[first - 1] == rows[first] - 1) --first;
    removeRows(rows[first], rows[i] - rows[first] + 1);
    i = first - 1;
  }
}

QStringList PictureListModel::Paths() const {
  QStringList paths;
  paths.reserve(Count());
  for (const PictureEntry& e : Rows) paths.append(e.Path);
  return paths;
}

void PictureListModel::Clear() {
  // An empty list sends no reset to the views.
  if (Rows.empty()) return;
  beginResetModel();
  Rows.clear();
  PathIndex.clear();
  endResetModel();
}
