#pragma once

#include <QLabel>

// A one-line label that shows as much of its text as its width holds, ending in "…" where the
// rest is cut (never a word cut at both ends), and holds the whole text in its tooltip. Its
// text never widens the window: its size policy ignores the text's width.
class TElidedLabel : public QLabel {
  Q_OBJECT

 public:
  explicit TElidedLabel(const QString& text = {}, QWidget* parent = nullptr);

  // The text as the label shows it at its present width.
  QString ShownText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};
