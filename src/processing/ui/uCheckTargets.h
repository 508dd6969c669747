#pragma once

#include <QAbstractTableModel>
#include <QDialog>

#include "processing/check/TargetCheck.h"

class QLabel;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;

// The rows of a target check as a table: "#", "Source", "Target", "Status", "Size" (the
// output's dimensions where they are known), "Detail". Each cell's Qt::UserRole is its sort
// key: the status column sorts the rows with a problem first, each status together, in run
// order within it; the size column by the number of pixels.
class TTargetCheckModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { Number = 0, Source, Target, Status, Size, Detail, ColumnCount };

  explicit TTargetCheckModel(QList<TargetRow> rows, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

  const TargetRow& Row(int row) const { return Rows[row]; }

 private:
  QList<TargetRow> Rows;
};

// "Check Targets": where every picture of the list would go and what stands in the way, as a
// table with the counts above it. "Export CSV" saves the rows in the order shown, "Process"
// closes the dialog accepted (the caller then starts the run), "Close" closes it rejected.
// It shows the check it is given and works out nothing itself.
class TfrmCheckTargets : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmCheckTargets(const TargetCheck& check, QWidget* parent = nullptr);

  QLabel* lbCounts = nullptr;
  QTableView* tvTargets = nullptr;
  QPushButton* btnExportCsv = nullptr;
  QPushButton* btnProcess = nullptr;
  QPushButton* btnClose = nullptr;

  // The rows in the order the table shows them now.
  QList<TargetRow> ShownRows() const;
  // "Export CSV": asks for a CSV file and writes the shown rows into it.
  void btnExportCsvClick();
  // Writes the shown rows as CSV into path through a temporary file. Says why in a message
  // box and returns false when it fails.
  bool SaveTo(const QString& path);

 private:
  TTargetCheckModel* Model = nullptr;
  QSortFilterProxyModel* Sorted = nullptr;
};
