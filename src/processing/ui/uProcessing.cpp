/*
 * Runs a progress dialog that is not modal and stays on top. The run sets the percentage and
 * appends lines to a details text box; the user can hide the dialog, abort, or open and close the
 * details group. The dialog's height is fixed to one of two outer heights, chosen by whether the
 * details group is visible. FormShow updates the details button's caption and calls
 * FitOuterHeight, which subtracts the window frame. That fit is redone on show, on activation and
 * on moves, because the frame's height is known only once the window manager has decorated the
 * window. Lines counts the details appended since the last ClearDetails.
 */
#include "processing/ui/uProcessing.h"

#include <QPlainTextEdit>
#include <QScreen>

#include "ui_uProcessing.h"
#include "util/ui/GradientProgressBar.h"
#include "util/ui/WindowLook.h"

namespace {

constexpr int kWidth = 400;

}  // namespace

TfrmProcess::TfrmProcess(QWidget* parent)
    : QDialog(parent, kFixedDialogFlags | Qt::WindowStaysOnTopHint),
      UiForm(std::make_unique<Ui::TfrmProcess>()) {
  UiForm->setupUi(this);
  setFont(TahomaFont(11));
  setModal(false);
  setFixedWidth(kWidth);
  setFixedHeight(kCollapsedHeight);
  // Sets the caption pattern the bar shows along with its position.
  UiForm->ProgBar->CaptionFormat = QStringLiteral("Progress...[%d%%]");
  UiForm->mDetails->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  connect(UiForm->btnOK, &QPushButton::clicked, this, &TfrmProcess::btnOKClick);
  connect(UiForm->btnAbort, &QPushButton::clicked, this, &TfrmProcess::btnAbortClick);
  connect(UiForm->btnDetails, &QPushButton::clicked, this, &TfrmProcess::btnDetailsClick);
}

TfrmProcess::~TfrmProcess() = default;

TGradientProgressBar* TfrmProcess::ProgBar() const { return UiForm->ProgBar; }
QPushButton* TfrmProcess::btnOK() const { return UiForm->btnOK; }
QPushButton* TfrmProcess::btnAbort() const { return UiForm->btnAbort; }
QPushButton* TfrmProcess::btnDetails() const { return UiForm->btnDetails; }
QGroupBox* TfrmProcess::gbDetails() const { return UiForm->gbDetails; }
QPlainTextEdit* TfrmProcess::mDetails() const { return UiForm->mDetails; }

void TfrmProcess::SetPercent(int percent) { UiForm->ProgBar->SetPosition(percent); }

void TfrmProcess::AddDetailsLine(const QString& line) {
  UiForm->mDetails->appendPlainText(line);
  // Counts calls, not text lines: text holding embedded newlines still counts as one.
  ++Lines;
}

void TfrmProcess::ClearDetails() {
  UiForm->mDetails->clear();
  Lines = 0;
}

void TfrmProcess::RepaintDetails() {
  // repaint() paints at once instead of queuing a paint, so new lines show even while the thread
  // is busy with the run.
  if (UiForm->mDetails->isVisible()) UiForm->mDetails->viewport()->repaint();
}

void TfrmProcess::ShowDetails() {
  UiForm->gbDetails->setVisible(true);
  FormShow();
  show();
  raise();
  activateWindow();
}

void TfrmProcess::btnOKClick() { hide(); }

void TfrmProcess::btnAbortClick() {
  emit AbortRequested();
  hide();
}

void TfrmProcess::btnDetailsClick() {
  // isVisibleTo(this) reports the group's own state even while the whole dialog is hidden;
  // isVisible() would report false then.
  UiForm->gbDetails->setVisible(!UiForm->gbDetails->isVisibleTo(this));
  FormShow();
}

void TfrmProcess::FormShow() {
  const bool open = UiForm->gbDetails->isVisibleTo(this);
  UiForm->btnDetails->setText(open ? QStringLiteral("&Details <<") : QStringLiteral(">> &Details"));
  FitOuterHeight();
}

void TfrmProcess::FitOuterHeight() {
  const int outer = UiForm->gbDetails->isVisibleTo(this) ? kExpandedHeight : kCollapsedHeight;
  // The window manager adds the title bar and frame; before it has, the frame counts as none.
  const int frame = std::max(0, frameGeometry().height() - geometry().height());
  setFixedHeight(outer - frame);
}

void TfrmProcess::showEvent(QShowEvent* event) {
  FormShow();
  // Centred on the screen, over whatever is in front.
  if (const QScreen* s = screen())
    move(s->availableGeometry().center() - QPoint(width() / 2, kCollapsedHeight / 2));
  QDialog::showEvent(event);
}

bool TfrmProcess::event(QEvent* event) {
  // The frame's height is known once the window manager has decorated the dialog.
  if (event->type() == QEvent::WindowActivate || event->type() == QEvent::Move) FitOuterHeight();
  return QDialog::event(event);
}
