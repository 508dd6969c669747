#include "pictures/ui/PictureListView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>

#include "pictures/PictureListModel.h"

namespace {

constexpr int kOtherColumnsWidth = 400;
constexpr int kMinimumFilenameWidth = 120;

}  // namespace

TPictureListView::TPictureListView(PictureListModel* model, QWidget* parent) : QTableView(parent) {
  setObjectName(QStringLiteral("PictureList"));
  setModel(model);
  setShowGrid(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSortingEnabled(false);
  setWordWrap(false);
  setTextElideMode(Qt::ElideLeft);  // a long path keeps its file name in view
  setAcceptDrops(false);            // drops go to the window's drop area around the list
  viewport()->setAcceptDrops(false);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setStretchLastSection(false);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  for (int c = 1; c < PictureEntry::ColumnCount; ++c)
    setColumnWidth(c, PictureListModel::kColumnWidths[c]);
  FitFilenameColumn();

  // The selection keeps its colour when the list loses the focus.
  QPalette pal = palette();
  pal.setColor(QPalette::Inactive, QPalette::Highlight,
               pal.color(QPalette::Active, QPalette::Highlight));
  pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
               pal.color(QPalette::Active, QPalette::HighlightedText));
  setPalette(pal);

  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this](const QItemSelection& selected) {
            int last = -1;
            for (const QItemSelectionRange& r : selected) last = std::max(last, r.bottom());
            if (last >= 0) emit RowSelected(last);
          });
}

void TPictureListView::FitFilenameColumn() {
  const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  setColumnWidth(0, std::max(kMinimumFilenameWidth, width() - kOtherColumnsWidth - scrollBar));
}

QList<int> TPictureListView::SelectedRows() const {
  QList<int> rows;
  for (const QModelIndex& index : selectionModel()->selectedRows()) rows.append(index.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

void TPictureListView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
    emit DeletePressed();
    event->accept();
    return;
  }
  QTableView::keyPressEvent(event);
}

void TPictureListView::contextMenuEvent(QContextMenuEvent* event) {
  if (ContextMenu) ContextMenu->exec(event->globalPos());
}
