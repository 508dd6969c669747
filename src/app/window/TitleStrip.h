#pragma once

#include <QWidget>

class TClickLabel;

// The title strip across the top of the main window (plTop): a vertical gradient, the title
// picture at its left, a band along its bottom edge, and at its right the white links
// "Tutorial" | "About...".
class TTitleStrip : public QWidget {
  Q_OBJECT

 public:
  explicit TTitleStrip(QWidget* parent = nullptr);

  static constexpr int kHeight = 50;
  static constexpr int kBandHeight = 4;
  static constexpr int kLinksWidth = 137;

  TClickLabel* lbTutorial = nullptr;
  TClickLabel* lbAbout = nullptr;

 signals:
  void TutorialClicked();
  void AboutClicked();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap Title;
};
