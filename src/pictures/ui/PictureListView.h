#pragma once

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

  // Column 0 fills what the other columns leave: the list's width minus 400 minus the width of
  // a vertical scroll bar (at least a few characters wide).
  void FitFilenameColumn();

  // The selected rows, in ascending order.
  QList<int> SelectedRows() const;

  QMenu* ContextMenu = nullptr;

 signals:
  void DeletePressed();
  // Rows became selected; row is the last of them (the one handled last when a range is
  // selected at once, so that a selection of thousands of rows is handled once).
  void RowSelected(int row);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
};
