#pragma once

#include <QAbstractButton>
#include <QList>
#include <QWidget>

class QAction;
class QComboBox;
class QLabel;
class TClickLabel;

// One command of a task-pane section: the picture and caption of an action. Clicking runs the
// action; the item is enabled exactly when its action is. Its caption is its own (the Actions
// section rewrites some), not the action's. It takes focus with Tab, shows the style's focus
// frame, and runs on Space or Enter; its tooltip names the action's shortcut.
class TTaskItem : public QAbstractButton {
  Q_OBJECT

 public:
  TTaskItem(QAction* action, const QString& caption, QWidget* parent = nullptr);
  QAction* Action() const { return Bound; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void UpdateToolTip();

  QAction* Bound;
  bool Hovered = false;
};

// A task-pane section: a header with its icon and bold caption over a box of items. Clicking
// the header folds the items away or shows them again.
class TTaskSection : public QWidget {
  Q_OBJECT

 public:
  TTaskSection(const QString& header, const QString& icon, QWidget* parent = nullptr);

  TTaskItem* AddItem(QAction* action, const QString& caption);
  const QList<TTaskItem*>& Items() const { return ItemList; }
  QString Header() const { return HeaderText; }
  bool Folded() const { return IsFolded; }
  void SetFolded(bool folded);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QString HeaderText;
  QPixmap Icon;
  QWidget* Box;
  QList<TTaskItem*> ItemList;
  bool IsFolded = false;
};

// The task pane on the left of the main window (plLeft): a scrolling column of sections, and
// under it the settings strip with the list of named settings and the "Settings Manager" link.
class TTaskPane : public QWidget {
  Q_OBJECT

 public:
  explicit TTaskPane(QWidget* parent = nullptr);

  static constexpr int kWidth = 169;
  static constexpr int kSettingsStripHeight = 58;

  TTaskSection* AddSection(const QString& objectName, const QString& header, const QString& icon);

  QComboBox* cbSettingsList = nullptr;
  TClickLabel* lbSettingM = nullptr;

 private:
  QWidget* Column;
};
