#include "editor/ui/uContrast.h"

#include <QMessageBox>
#include <QScreen>
#include <exception>

#include "editor/ToneBoxes.h"
#include "ui_uContrast.h"
#include "util/Errors.h"
#include "util/ui/WindowLook.h"

TfrmContrast::TfrmContrast(QWidget* parent)
    : QDialog(parent), UiForm(std::make_unique<Ui::TfrmContrast>()) {
  UiForm->setupUi(this);
  setFont(MsSansSerifFont(11));
  setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
  setFixedSize(291, 147);

  TrackBar1()->setRange(kContrastMin, kContrastMax);
  TrackBar2()->setRange(kBrightnessMin, kBrightnessMax);
  TrackBar3()->setRange(kGammaMin, kGammaMax);
  for (QSlider* bar : {TrackBar1(), TrackBar2(), TrackBar3()})
    connect(bar, &QSlider::valueChanged, this, &TfrmContrast::TrackBarChange);
  for (QLineEdit* box : {Edit1(), Edit2(), Edit3()})
    connect(box, &QLineEdit::returnPressed, this, &TfrmContrast::EditKeyEnter);

  btnOk()->setIcon(ProgramIcon(QStringLiteral("button-ok")));
  btnCancel()->setIcon(ProgramIcon(QStringLiteral("button-cancel")));
  // Enter belongs to the value boxes: no button takes it.
  for (QPushButton* b : {btnOk(), btnCancel()}) {
    b->setAutoDefault(false);
    b->setDefault(false);
  }
  connect(btnOk(), &QPushButton::clicked, this, &TfrmContrast::btnOkClick);
  connect(btnCancel(), &QPushButton::clicked, this, &QDialog::reject);
}

TfrmContrast::~TfrmContrast() = default;

QSlider* TfrmContrast::TrackBar1() const { return UiForm->TrackBar1; }
QSlider* TfrmContrast::TrackBar2() const { return UiForm->TrackBar2; }
QSlider* TfrmContrast::TrackBar3() const { return UiForm->TrackBar3; }
QLineEdit* TfrmContrast::Edit1() const { return UiForm->Edit1; }
QLineEdit* TfrmContrast::Edit2() const { return UiForm->Edit2; }
QLineEdit* TfrmContrast::Edit3() const { return UiForm->Edit3; }
QPushButton* TfrmContrast::btnOk() const { return UiForm->btnOk; }
QPushButton* TfrmContrast::btnCancel() const { return UiForm->btnCancel; }

void TfrmContrast::SetSource(const QImage& source) { Source = source; }

void TfrmContrast::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (ShownOnce) return;
  ShownOnce = true;
  // Centred on the screen unless the opener placed it.
  if (const QScreen* s = screen(); s && !testAttribute(Qt::WA_Moved))
    move(s->availableGeometry().center() - rect().center());
  // Every update starts from a copy of the source taken now. The stored values start at 0, so
  // that setting the gamma bar to 1.00 runs the first update.
  Base = Source;
  StoredPositions = {0, 0, 0};
  Edit1()->setText(WholeNumberText(0));
  Edit2()->setText(WholeNumberText(0));
  SetBars({0, 0, 100});
}

void TfrmContrast::SetBars(const TonePositions& positions) {
  // The bars are set together and the rule runs once, with all three new positions.
  for (QSlider* bar : {TrackBar1(), TrackBar2(), TrackBar3()}) bar->blockSignals(true);
  TrackBar1()->setValue(positions.Contrast);
  TrackBar2()->setValue(positions.Brightness);
  TrackBar3()->setValue(positions.Gamma);
  for (QSlider* bar : {TrackBar1(), TrackBar2(), TrackBar3()}) bar->blockSignals(false);
  TrackBarChange();
}

void TfrmContrast::TrackBarChange() {
  const TonePositions now{TrackBar1()->value(), TrackBar2()->value(), TrackBar3()->value()};
  if (now == StoredPositions) return;
  StoredPositions = now;
  Edit1()->setText(WholeNumberText(now.Contrast));
  Edit2()->setText(WholeNumberText(now.Brightness));
  Edit3()->setText(GammaText(now.Gamma));
  LiveUpdate();
}

void TfrmContrast::EditKeyEnter() {
  SetBars(PositionsFromTexts(Edit1()->text(), Edit2()->text(), Edit3()->text()));
  // A box whose text was not taken as it stood (letters, a value out of range) shows the value
  // used, even when the bars did not move.
  Edit1()->setText(WholeNumberText(StoredPositions.Contrast));
  Edit2()->setText(WholeNumberText(StoredPositions.Brightness));
  Edit3()->setText(GammaText(StoredPositions.Gamma));
}

void TfrmContrast::LiveUpdate() {
  try {
    Adjusted = AdjustedPicture(Base, StoredPositions);
  } catch (const std::exception& e) {
    // The picture stays as the last update left it.
    QMessageBox::critical(this, windowTitle(), ErrorText(e));
    return;
  }
  emit ResultChanged(Adjusted);
}

void TfrmContrast::btnOkClick() {
  LiveUpdate();
  accept();
}
