/*
 * Shows a finished target check as a sortable table. TTargetCheckModel turns each TargetRow into
 * six columns, and a QSortFilterProxyModel sorts them by the model's Qt::UserRole keys. The dialog
 * builds its widgets once from the check it is given and opens sorted by status, so the rows with
 * a problem come first. Its CSV export reads the rows back through the proxy in the order the user
 * currently sees.
 */
#include "processing/ui/uCheckTargets.h"

#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSortFilterProxyModel>
#include <QStandardPaths>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>
#include <exception>

#include "util/Errors.h"
#include "util/FileWrite.h"
#include "util/ui/Questions.h"
#include "util/ui/SaveDialog.h"
#include "util/ui/WindowLook.h"

namespace {

// The default size of the dialog. The minimum keeps the table and the buttons usable when the
// window is shrunk.
constexpr QSize kSize{900, 440};
constexpr QSize kMinimumSize{420, 260};
const QColor kProblemColor(176, 32, 32);

// A column's own elision where it is too narrow: sentences lose their end, not their middle;
// target paths lose their beginning, so that the file name and the folder it goes into (an
// extra size's sub-folder) stay in view.
class ElideDelegate : public QStyledItemDelegate {
 public:
  ElideDelegate(Qt::TextElideMode mode, QObject* parent)
      : QStyledItemDelegate(parent), Mode(mode) {}

 protected:
  // The base fills the option from the index first; only the elide mode is then replaced, leaving
  // font, colour and the rest as they were set.
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    option->textElideMode = Mode;
  }

 private:
  Qt::TextElideMode Mode;
};

}  // namespace

TTargetCheckModel::TTargetCheckModel(QList<TargetRow> rows, QObject* parent)
    : QAbstractTableModel(parent), Rows(std::move(rows)) {}

int TTargetCheckModel::rowCount(const QModelIndex& parent) const {
  // A flat table: only the invisible root has children, so every valid parent gets no rows.
  return parent.isValid() ? 0 : static_cast<int>(Rows.size());
}

int TTargetCheckModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : ColumnCount;
}

QVariant TTargetCheckModel::data(const QModelIndex& index, int role) const {
  // An index beyond the rows gets an empty variant instead of reading out of range.
  if (!index.isValid() || index.row() >= Rows.size()) return {};
  const TargetRow& row = Rows[index.row()];
  switch (role) {
    case Qt::DisplayRole:
    // The tooltip repeats the shown text, so a cell cut short by elision can still be read in
    // full.
    case Qt::ToolTipRole:
      switch (index.column()) {
        case Number:
          return row.Index + 1;
        case Source:
          return QDir::toNativeSeparators(row.Source);
        case Target:
          return QDir::toNativeSeparators(row.Target);
        case Status:
          return TargetStatusCaption(row.Status);
        case Size:
          return TargetSizeText(row);
        case Detail:
          return row.Detail;
      }
      break;
    case Qt::UserRole:
      // Problems before the rest, each status together, in run order within it.
      if (index.column() == Status)
        return (qint64(row.Problem() ? 0 : 1) << 40) + (qint64(row.Status) << 32) + row.Index;
      if (index.column() == Number) return row.Index;
      // The product is taken in 64 bits so that large dimensions cannot overflow an int. An
      // unknown size sorts as -1, before every known size in ascending order.
      if (index.column() == Size)
        return row.OutputSize.isValid() ? qint64(row.OutputSize.width()) * row.OutputSize.height()
                                        : qint64(-1);
      // Source, Target and Detail sort by their display text.
      return data(index, Qt::DisplayRole);
    case Qt::ForegroundRole:
      if (row.Problem()) return kProblemColor;
      break;
    default:
      break;
  }
  return {};
}

QVariant TTargetCheckModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  static const char* const kHeaders[ColumnCount] = {"#",      "Source", "Target",
                                                    "Status", "Size",   "Detail"};
  // A section outside the six columns gets an empty variant rather than reading past kHeaders.
  return section >= 0 && section < ColumnCount ? QString::fromLatin1(kHeaders[section])
                                               : QVariant();
}

TfrmCheckTargets::TfrmCheckTargets(const TargetCheck& check, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Check Targets"));
  setFont(TahomaFont(11));
  setMinimumSize(kMinimumSize);
  resize(kSize);

  lbCounts = new QLabel(this);
  lbCounts->setObjectName(QStringLiteral("lbCounts"));
  lbCounts->setWordWrap(true);
  QString counts = TargetCountsText(check);
  counts += check.Problems == 0
                ? QStringLiteral(" No problem: every target is a new file.")
                : QStringLiteral(" %1 with a problem, shown first.").arg(check.Problems);
  lbCounts->setText(counts);

  // The table reaches the model only through the proxy, which sorts by the UserRole keys.
  Model = new TTargetCheckModel(check.Rows, this);
  Sorted = new QSortFilterProxyModel(this);
  Sorted->setSourceModel(Model);
  Sorted->setSortRole(Qt::UserRole);
  tvTargets = new QTableView(this);
  tvTargets->setObjectName(QStringLiteral("tvTargets"));
  tvTargets->setAccessibleName(QStringLiteral("Targets"));
  tvTargets->setModel(Sorted);
  tvTargets->verticalHeader()->hide();
  // Word wrap is off, so each row is one text line high plus a little padding.
  tvTargets->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  tvTargets->setSelectionBehavior(QAbstractItemView::SelectRows);
  tvTargets->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tvTargets->setWordWrap(false);
  tvTargets->setTextElideMode(Qt::ElideMiddle);
  QHeaderView* header = tvTargets->horizontalHeader();
  header->resizeSection(TTargetCheckModel::Number, 40);
  header->resizeSection(TTargetCheckModel::Source, 210);
  header->resizeSection(TTargetCheckModel::Target, 230);
  header->resizeSection(TTargetCheckModel::Status, 90);
  header->resizeSection(TTargetCheckModel::Size, 80);
  header->setStretchLastSection(true);
  tvTargets->setItemDelegateForColumn(TTargetCheckModel::Detail,
                                      new ElideDelegate(Qt::ElideRight, tvTargets));
  tvTargets->setItemDelegateForColumn(TTargetCheckModel::Target,
                                      new ElideDelegate(Qt::ElideLeft, tvTargets));
  tvTargets->setSortingEnabled(true);
  // Opening sorted by status, ascending, puts the problem rows first, as the counts line says.
  tvTargets->sortByColumn(TTargetCheckModel::Status, Qt::AscendingOrder);

  btnExportCsv = new QPushButton(QStringLiteral("Export CSV"), this);
  btnExportCsv->setObjectName(QStringLiteral("btnExportCsv"));
  btnProcess =
      new QPushButton(ProgramIcon(QStringLiteral("process")), QStringLiteral("Process"), this);
  btnProcess->setObjectName(QStringLiteral("btnProcess"));
  btnClose = new QPushButton(QStringLiteral("Close"), this);
  btnClose->setObjectName(QStringLiteral("btnClose"));
  // Close is the default button, so Enter closes the dialog rather than starting the run.
  btnClose->setDefault(true);
  connect(btnExportCsv, &QPushButton::clicked, this, &TfrmCheckTargets::btnExportCsvClick);
  connect(btnProcess, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnExportCsv);
  buttons->addStretch();
  buttons->addWidget(btnProcess);
  buttons->addWidget(btnClose);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lbCounts);
  layout->addWidget(tvTargets, 1);
  layout->addLayout(buttons);

  // Centres the dialog on its screen's available area. With no screen, it stays where the window
  // system puts it.
  if (const QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
}

QList<TargetRow> TfrmCheckTargets::ShownRows() const {
  QList<TargetRow> rows;
  // Each proxy row is mapped back to its model row, so the list follows the current sort and not
  // the check's own order.
  for (int r = 0; r < Sorted->rowCount(); ++r)
    rows << Model->Row(Sorted->mapToSource(Sorted->index(r, 0)).row());
  return rows;
}

void TfrmCheckTargets::btnExportCsvClick() {
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  // Falls back to the home folder when the documents location does not exist.
  const QString folder = QDir(documents).exists() ? documents : QDir::homePath();
  const QString path = AskSaveFile(this, QStringLiteral("Export CSV"),
                                   {{QStringLiteral("CSV File (*.csv)"), QStringLiteral("csv")}},
                                   QDir(folder).filePath(QStringLiteral("Targets.csv")));
  if (!path.isEmpty()) SaveTo(path);
}

bool TfrmCheckTargets::SaveTo(const QString& path) {
  try {
    WriteFileReplacing(path, TargetCheckCsv(ShownRows()));
    return true;
  } catch (const std::exception& e) {
    ShowError(this, ErrorText(e));
    return false;
  }
}
