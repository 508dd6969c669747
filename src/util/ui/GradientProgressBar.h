#pragma once

#include <QColor>
#include <QWidget>

// A progress bar drawn as a horizontal colour gradient on a dark background, with a centred
// caption in which "%d" stands for the percentage and "%%" for a percent sign, e.g.
// "Progress...[%d%%]". Used by the loading and the progress dialogs.
class TGradientProgressBar : public QWidget {
  Q_OBJECT

 public:
  explicit TGradientProgressBar(QWidget* parent = nullptr);

  int Position() const { return Percent; }
  // The percentage 0..100 (clamped); repaints when it changes.
  void SetPosition(int percent);

  QString CaptionFormat = QStringLiteral("Progress...[%d%%]");
  QColor StartColor{0, 200, 0};  // left end of the filled part
  QColor EndColor{255, 255, 0};  // right end of the whole bar
  QColor BackColor{0, 0, 0};
  QColor TextColor{255, 255, 255};

  // The caption as shown for the current position.
  QString CaptionText() const;

  QSize sizeHint() const override { return {369, 20}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int Percent = 0;
};
