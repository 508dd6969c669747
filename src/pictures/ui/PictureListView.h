#pragma once

#include <QPersistentModelIndex>
#include <QTableView>

class PictureListModel;
class QMenu;

// The picture list control (PictureList): a report view with grid lines over the picture list
// model, whole rows selected, several at once, never edited in place or sorted; the selection
// stays visible when the list loses the focus. Delete asks for the removal of the selected
// rows; the context menu, when set, pops up on a right click.
class TPictureListView : public QTableView {
  Q_OBJECT

 public:
  explicit TPictureListView(PictureListModel* model, QWidget* parent = nullptr);

  // Column 0 fills what the other columns leave: the list's inner width minus their widths
  // and the width of a vertical scroll bar (at least a few characters wide). Runs on every
  // resize of the list, so that the other columns stay in view while there is room.
  void FitFilenameColumn();

  // The selected rows, in ascending order.
  QList<int> SelectedRows() const;

  QMenu* ContextMenu = nullptr;

 signals:
  void DeletePressed();
  // The row the user acts on changed: a row became selected (the clicked one, or the last of
  // the rows selected at once by code, so that a selection of thousands of rows is handled
  // once), a click fell on a row that was already highlighted among others, or the row acted
  // on lost its highlight while others keep theirs (the first of them takes over).
  void RowSelected(int row);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Works out the row acted on after a change of the selection (newly: the rows that became
  // selected) or of the current row, and emits RowSelected when it is due.
  void SelectionMoved(const QItemSelection& newly);

  QPersistentModelIndex Reported;  // the row RowSelected named last
};
