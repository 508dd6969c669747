#pragma once

#include <QLineEdit>

class QAction;

// An edit field for a file or folder path with a browse button at its right end (a folder
// picture and a tooltip). The button emits Browse; the owner opens its dialog and puts the
// chosen path into the field.
class TPathEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit TPathEdit(QWidget* parent = nullptr);

  // The browse button's tooltip and picture (one of the program's pictures).
  void SetBrowseHint(const QString& hint, const QString& icon);
  QAction* BrowseAction() const { return Button; }

 signals:
  void Browse();

 private:
  QAction* Button;
};
