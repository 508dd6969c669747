#pragma once

#include <QLabel>

// A label that acts as a link: a hand cursor, and Clicked when the left button is released
// over it.
class TClickLabel : public QLabel {
  Q_OBJECT

 public:
  explicit TClickLabel(QWidget* parent = nullptr) : TClickLabel(QString(), parent) {}
  explicit TClickLabel(const QString& text, QWidget* parent = nullptr);

 signals:
  void Clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};
