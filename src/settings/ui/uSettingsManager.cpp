#include "settings/ui/uSettingsManager.h"

#include <QFile>
#include <QKeyEvent>
#include <QScreen>

#include "settings/SettingsFiles.h"
#include "settings/ui/SettingsList.h"
#include "ui_uSettingsManager.h"
#include "util/Errors.h"
#include "util/ui/Questions.h"
#include "util/ui/WindowLook.h"

namespace {

// Why a named settings cannot be stored under name, or empty when it can: a folder separator
// would put the file elsewhere (its path, appDir's Data folder below, is named), and "." and ".."
// stand for folders.
QString RefusedNameMessage(const QString& name, const QString& appDir) {
  if (name.contains(u'/') || name.contains(u'\\'))
    return QStringLiteral(
               "Cannot create file \"%1\". A settings name cannot contain \"/\" or "
               "\"\\\".")
        .arg(NamedSettingsPath(appDir, name));
  if (name == u"." || name == u"..")
    return QStringLiteral(
               "Cannot create the settings \"%1\". A settings name cannot be \".\" "
               "or \"..\".")
        .arg(name);
  return {};
}

}  // namespace

TfrmSettings::TfrmSettings(SettingsManagerHost host, QWidget* parent)
    : QDialog(parent), Host(std::move(host)), UiForm(std::make_unique<Ui::TfrmSettings>()) {
  UiForm->setupUi(this);
  setFont(TahomaFont(11));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setFixedSize(430, 285);
  UiForm->lbCurrentSet->setStyleSheet(QStringLiteral("color: blue;"));
  UiForm->btnOK->setDefault(true);
  connect(UiForm->btnLoad, &QPushButton::clicked, this, &TfrmSettings::btnLoadClick);
  connect(UiForm->btnDelete, &QPushButton::clicked, this, &TfrmSettings::btnDeleteClick);
  connect(UiForm->btnSave, &QPushButton::clicked, this, &TfrmSettings::btnSaveClick);
  connect(UiForm->btnOK, &QPushButton::clicked, this, &QDialog::accept);
  // Enter in the name field saves rather than closing the dialog (the event filter keeps the
  // key from the default button).
  UiForm->edtNewSettings->installEventFilter(this);
}

bool TfrmSettings::eventFilter(QObject* watched, QEvent* event) {
  if (watched == UiForm->edtNewSettings && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      btnSaveClick();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

TfrmSettings::~TfrmSettings() = default;

QComboBox* TfrmSettings::cbSettingsList() const { return UiForm->cbSettingsList; }
QLabel* TfrmSettings::lbCurrentSet() const { return UiForm->lbCurrentSet; }
QLineEdit* TfrmSettings::edtNewSettings() const { return UiForm->edtNewSettings; }
QPushButton* TfrmSettings::btnLoad() const { return UiForm->btnLoad; }
QPushButton* TfrmSettings::btnDelete() const { return UiForm->btnDelete; }
QPushButton* TfrmSettings::btnSave() const { return UiForm->btnSave; }
QPushButton* TfrmSettings::btnOK() const { return UiForm->btnOK; }

void TfrmSettings::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (const QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
  Refresh();
}

void TfrmSettings::ShowCurrentName() {
  UiForm->lbCurrentSet->setText(
      QStringLiteral("The current settings is %1 .").arg(Host.CurrentName()));
}

void TfrmSettings::Refresh() {
  FillSettingsList(*UiForm->cbSettingsList, Host.AppDir, Host.CurrentName());
  ShowCurrentName();
}

void TfrmSettings::btnLoadClick() {
  if (UiForm->cbSettingsList->currentIndex() < 0) return;
  Host.LoadNamed(UiForm->cbSettingsList->currentText());
  ShowCurrentName();
}

void TfrmSettings::btnDeleteClick() {
  if (UiForm->cbSettingsList->currentIndex() < 0) return;
  const QString name = UiForm->cbSettingsList->currentText();
  const QString path = NamedSettingsPath(Host.AppDir, name);
  // The current named settings holds the window's options, which are saved into it when the
  // program ends: deleted, it would come back. Another one has to be made current first.
  if (path == NamedSettingsPath(Host.AppDir, Host.CurrentName())) {
    ShowError(this, QStringLiteral("\"%1\" is the current settings, into which the options are "
                                   "saved when the program ends, so it cannot be deleted. Load "
                                   "another settings first.")
                        .arg(name));
    return;
  }
  if (!AskYesNo(this, QStringLiteral("Are you sure you want to delete the selected settings.")))
    return;
  QFile file(path);
  if (!file.remove())
    ShowError(this, QStringLiteral("The settings \"%1\" could not be deleted: %2.")
                        .arg(name, file.errorString()));
  Refresh();
}

void TfrmSettings::btnSaveClick() {
  QString name = UiForm->edtNewSettings->text();
  if (name.isEmpty()) return;
  if (const QString refused = RefusedNameMessage(name, Host.AppDir); !refused.isEmpty()) {
    ShowError(this, refused);
    return;
  }
  const int existing = UiForm->cbSettingsList->findText(name, Qt::MatchFixedString);
  if (existing >= 0) {
    // Names are compared without regard to letter case: the existing settings is replaced,
    // in its own file, rather than a second file made beside it.
    name = UiForm->cbSettingsList->itemText(existing);
    if (!AskYesNo(this, QStringLiteral("The settings \"%1\" exists already. Do you want to "
                                       "replace it with the current options?")
                            .arg(name)))
      return;
  }
  try {
    SaveSettingsFile(NamedSettingsPath(Host.AppDir, name), Host.Shown());
  } catch (const QuillomarError& e) {
    ShowError(this, e.Text());
    return;
  }
  Refresh();
}
