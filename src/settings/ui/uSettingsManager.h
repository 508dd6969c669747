#pragma once

#include <QDialog>
#include <functional>
#include <memory>

#include "settings/JobSettings.h"

namespace Ui {
class TfrmSettings;
}
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// What the settings manager needs of the window whose options it stores and recalls.
struct SettingsManagerHost {
  // The program folder (ending with the separator); the named settings are in its Data folder.
  QString AppDir;
  // The name of the current named settings (SelSettings).
  std::function<QString()> CurrentName;
  // Makes the named settings of name current and shows its options in the window.
  std::function<void(const QString& name)> LoadNamed;
  // The options the window shows now.
  std::function<JobSettings()> Shown;
};

// The settings manager ("Settings Manager"): load or delete a named settings, or store the
// window's options under a new name. Every button acts at once; there is nothing to cancel.
// The current named settings cannot be deleted (the window's options are saved into it when
// the program ends); Delete says so.
class TfrmSettings : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmSettings(SettingsManagerHost host, QWidget* parent = nullptr);
  ~TfrmSettings() override;

  QComboBox* cbSettingsList() const;
  QLabel* lbCurrentSet() const;
  QLineEdit* edtNewSettings() const;
  QPushButton* btnLoad() const;
  QPushButton* btnDelete() const;
  QPushButton* btnSave() const;
  QPushButton* btnOK() const;

  // The list of names with the current one selected, and the current name's label.
  void Refresh();

  void btnLoadClick();
  void btnDeleteClick();
  void btnSaveClick();

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowCurrentName();

  SettingsManagerHost Host;
  std::unique_ptr<Ui::TfrmSettings> UiForm;
};
