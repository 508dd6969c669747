#pragma once

#include <QAbstractTableModel>
#include <QSet>
#include <QStringList>
#include <vector>

#include "pictures/PictureEntry.h"

// The picture list: the job's input files, one row each, in the order in which they were
// added, never sorted. Six columns: "Filename", "File Type", "Dimensions(px)", "Colors",
// "File Size", "DPI". At most one row per path (exact comparison, letter case included).
class PictureListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  using QAbstractTableModel::QAbstractTableModel;

  // Column widths in pixels of the list control (column 0 takes the rest of the width).
  static constexpr int kColumnWidths[PictureEntry::ColumnCount] = {0, 160, 90, 60, 60, 40};

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  bool removeRows(int row, int count, const QModelIndex& parent = {}) override;

  // Appends a row for path with the texts of facts. The caller has made sure that path is an
  // existing file not yet in the list.
  void AddPictureRow(const QString& path, const HeaderFacts& facts);

  // Appends ready-made rows at the end in one insertion (a large load adds its rows in
  // batches). The caller has made sure that no path is in the list yet or twice in rows.
  void AppendEntries(std::vector<PictureEntry> rows);

  // Whether some row's path equals path exactly. Constant time: the list keeps an index of
  // its paths, so a load of many thousand files does not slow down as the list grows.
  bool IsInList(const QString& path) const;

  // The row of path (exact comparison), or -1 when it is not listed.
  int RowOf(const QString& path) const;
  // Gives the row of path the texts of facts, read anew after its file changed; nothing when
  // path is not listed.
  void RefreshRow(const QString& path, const HeaderFacts& facts);

  // Removes the given rows (any order, duplicates ignored), each contiguous run of rows in
  // one removal, from the last row to the first.
  void RemoveRowsAt(QList<int> rows);

  int Count() const { return static_cast<int>(Rows.size()); }
  const PictureEntry& Entry(int row) const { return Rows[row]; }
  QString Path(int row) const { return Rows[row].Path; }
  QStringList Paths() const;

  // Removes every row.
  void Clear();

 private:
  std::vector<PictureEntry> Rows;
  QSet<QString> PathIndex;
};
