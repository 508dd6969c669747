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
  // The arrow keys move inside the list; Tab and Shift+Tab leave it for the next region.
  setTabKeyNavigation(false);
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
          [this](const QItemSelection& selected) { SelectionMoved(selected); });
  connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this] { SelectionMoved({}); });
}

void TPictureListView::SelectionMoved(const QItemSelection& newly) {
  const QItemSelectionModel* selection = selectionModel();
  const QModelIndex current = selection->currentIndex();
  int row = -1;
  if (!newly.isEmpty()) {
    // A click or a keystroke selects the row it makes current; rows selected by code without
    // moving the current row take their turn in order, the last one counting.
    if (current.isValid() && newly.contains(current)) {
      row = current.row();
    } else {
      for (const QItemSelectionRange& r : newly) row = std::max(row, r.bottom());
    }
  } else if (current.isValid() && selection->isRowSelected(current.row()) &&
             current.row() != Reported.row()) {
    // A click on a row that was highlighted already among others.
    row = current.row();
  } else if (Reported.isValid() && !selection->isRowSelected(Reported.row())) {
    // The row acted on lost its highlight: another highlighted row takes over.
    const QModelIndexList rows = selection->selectedRows();
    if (!rows.isEmpty()) {
      row = rows.first().row();
      for (const QModelIndex& index : rows) row = std::min(row, index.row());
    }
  }
  if (row < 0) return;
  Reported = model()->index(row, 0);
  emit RowSelected(row);
}

void TPictureListView::FitFilenameColumn() {
  const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  int others = 0;
  for (int c = 1; c < PictureEntry::ColumnCount; ++c) others += columnWidth(c);
  const int inner = width() - 2 * frameWidth();
  setColumnWidth(0, std::max(kMinimumFilenameWidth, inner - others - scrollBar));
}

void TPictureListView::resizeEvent(QResizeEvent* event) {
  // The column first, so that the scroll bars are worked out with the width it takes.
  FitFilenameColumn();
  QTableView::resizeEvent(event);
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
  // Shift+F10 opens the menu as the Menu key does.
  if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(), QPoint());
    contextMenuEvent(&menu);
    event->accept();
    return;
  }
  QTableView::keyPressEvent(event);
}

void TPictureListView::contextMenuEvent(QContextMenuEvent* event) {
  if (!ContextMenu) return;
  if (event->reason() != QContextMenuEvent::Keyboard) {
    ContextMenu->exec(event->globalPos());
    return;
  }
  // From the keyboard: at the current row, or the list's corner when it has none.
  QRect cell = visualRect(currentIndex());
  const QPoint at = cell.isValid() ? cell.bottomLeft() + QPoint(4, 0) : QPoint(4, 4);
  ContextMenu->exec(viewport()->mapToGlobal(at));
}
