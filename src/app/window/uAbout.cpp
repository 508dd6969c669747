/*
 * Builds the fixed-size About dialog: the logo picture from the program's folder, the version and
 * notice, and two clickable labels that report their link through LinkOpened and then open it with
 * the desktop's handler. The dialog is centred on its screen when it is made.
 */
#include "app/window/uAbout.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QScreen>
#include <QUrl>

#include "imaging/PictureIO.h"
#include "ui_uAbout.h"
#include "util/ui/WindowLook.h"

const QString TfrmAbout::kHomePage = QStringLiteral("https://quillomar.example.org/");
const QString TfrmAbout::kSupportAddress = QStringLiteral("support@quillomar.example.org");

TfrmAbout::TfrmAbout(const QString& appDir, QWidget* parent)
    : QDialog(parent), UiForm(std::make_unique<Ui::TfrmAbout>()) {
  UiForm->setupUi(this);
  setFont(MsSansSerifFont(11));
  setFixedSize(417, 252);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

  // appDir is joined without a separator, so it must already end with one.
  const QString logo = appDir + QStringLiteral("Logo.bmp");
  if (QFileInfo::exists(logo)) {
    try {
      // Any std::exception from reading the logo is caught, so a bad picture does not stop the
      // dialog from opening.
      UiForm->ImageLeft->setPixmap(QPixmap::fromImage(ReadPicture(logo).Image));
    } catch (const std::exception&) {
      // A damaged picture leaves the band empty, like a missing one.
    }
  }
  UiForm->LabelVer->setText(QStringLiteral("2.9.7"));
  UiForm->lbNotice->setText(QStringLiteral(
      "Copyright \u00A9 2026 the Quillomar developers. Quillomar is free software: you may "
      "share and change it under the GNU General Public License, version 3 or later."));

  const struct {
    TClickLabel* Label;
    QString Text;
    QUrl Url;
  } links[] = {
      {UiForm->lbHomeLink, kHomePage, QUrl(kHomePage)},
      {UiForm->lbEmailLink, kSupportAddress, QUrl(QStringLiteral("mailto:") + kSupportAddress)}};
  for (const auto& link : links) {
    link.Label->setText(link.Text);
    link.Label->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
    // The URL is copied into the lambda, so each label still opens its own link after the local
    // table is gone.
    connect(link.Label, &TClickLabel::Clicked, this, [this, url = link.Url] {
      emit LinkOpened(url);
      QDesktopServices::openUrl(url);
    });
  }
  connect(UiForm->btnClose, &QPushButton::clicked, this, &QDialog::accept);
  // Without a screen the dialog stays where it is; otherwise its centre moves to the centre of the
  // screen's available area.
  if (const QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
}

TfrmAbout::~TfrmAbout() = default;

QLabel* TfrmAbout::ImageLeft() const { return UiForm->ImageLeft; }
QLabel* TfrmAbout::LabelVer() const { return UiForm->LabelVer; }
