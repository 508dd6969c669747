#pragma once

#include <QDialog>
#include <QImage>
#include <memory>

#include "editor/ToneAdjust.h"

class QLineEdit;
class QPushButton;
class QSlider;
namespace Ui {
class TfrmContrast;
}

// The adjust dialog: contrast, brightness and gamma on three track bars with a value box each,
// applied live. It works on the source picture handed in before it is shown, emits each new
// result with ResultChanged (the editor shows it), and on Ok holds the adjusted picture in
// Result(). Cancel and the close box end it with Rejected.
class TfrmContrast : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmContrast(QWidget* parent = nullptr);
  ~TfrmContrast() override;

  // The picture to adjust.
  void SetSource(const QImage& source);
  // The last result (the base picture passed through the three tables).
  const QImage& Result() const { return Adjusted; }
  // The positions the last update used.
  const TonePositions& Stored() const { return StoredPositions; }

  QSlider* TrackBar1() const;  // contrast, -100..100
  QSlider* TrackBar2() const;  // brightness, -100..100
  QSlider* TrackBar3() const;  // gamma x 100, 0..500
  QLineEdit* Edit1() const;
  QLineEdit* Edit2() const;
  QLineEdit* Edit3() const;
  QPushButton* btnOk() const;
  QPushButton* btnCancel() const;

 signals:
  void ResultChanged(const QImage& result);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // Runs the update when a bar's position differs from the stored one.
  void TrackBarChange();
  // Enter in a value box: all three boxes are read, then the bars set.
  void EditKeyEnter();
  void SetBars(const TonePositions& positions);
  void LiveUpdate();
  void btnOkClick();

  std::unique_ptr<Ui::TfrmContrast> UiForm;
  QImage Source;
  QImage Base;
  QImage Adjusted;
  TonePositions StoredPositions{0, 0, 0};
  bool ShownOnce = false;
};
