#include "pictures/ui/uLoading.h"

#include <QScreen>

#include "ui_uLoading.h"
#include "util/ui/WindowLook.h"

TfrmLoading::TfrmLoading(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint),
      UiForm(std::make_unique<Ui::TfrmLoading>()) {
  UiForm->setupUi(this);
  setFont(TahomaFont(11));
  setFixedSize(381, 109);
  setModal(false);
  // The window keeps the keyboard while pictures load: the dialog only watches.
  setAttribute(Qt::WA_ShowWithoutActivating);
  connect(UiForm->btnAbort, &QPushButton::clicked, this, [this] {
    AbortLoad = true;
    emit AbortRequested();
  });
}

TfrmLoading::~TfrmLoading() = default;

QLabel* TfrmLoading::lbStat() const { return UiForm->lbStat; }
TGradientProgressBar* TfrmLoading::ProgBar() const { return UiForm->ProgBar; }
QPushButton* TfrmLoading::btnAbort() const { return UiForm->btnAbort; }

void TfrmLoading::showEvent(QShowEvent* event) {
  AbortLoad = false;
  // Centred on the screen, as the dialog opens over whatever is in front.
  if (const QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
  QDialog::showEvent(event);
}
