#pragma once

#include <QFrame>

// A sunken strip that shows a path on one line: shortened in the middle with "..." when it
// does not fit, the whole path as tooltip and selectable by nothing (it is for reading only).
class TPathStrip : public QFrame {
  Q_OBJECT

 public:
  explicit TPathStrip(QWidget* parent = nullptr);

  void SetPath(const QString& path);
  const QString& Path() const { return Full; }
  // The text as painted at the present width.
  QString ShownText() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString Full;
};
