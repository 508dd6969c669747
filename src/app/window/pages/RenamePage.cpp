/*
 * Builds the rename page from its form, fills the template's macro menu from a table, and shows
 * the name a template would give the current picture. Each menu item carries its macro in its
 * data, so the one handler pmnuFileNameClick appends whichever item was triggered. Edits to the
 * template or the start number emit NewNameChanged, and the window answers with ShowNewName, which
 * computes the name through MakeNewName with the current time and the photo's own macro values.
 */
#include "app/window/pages/RenamePage.h"

#include <QFileInfo>
#include <QMenu>

#include "app/window/pages/EatenMacroHint.h"
#include "processing/work/OutputNaming.h"
#include "transforms/RenameTemplate.h"
#include "ui_RenamePage.h"

namespace {

// The template's macro menu, in menu order; Submenu names the sub-menu an item sits in.
struct MacroItem {
  const char* Name;
  const char* Submenu;
  const char* Caption;
  const char* Macro;
};
// Items with the same Submenu share one sub-menu, made when that name first appears, so the menu
// gets "Date", "Time" and "Photo taken" in that order; items with a null Submenu go on the top
// level.
constexpr MacroItem kTemplateMacros[] = {
    {"pmnuFileName", nullptr, "Original filename", "{filename}"},
    {"pmnuFileExt", nullptr, "Original extention", "{ext}"},
    {"pmnuDDMMYY", "Date", "YY_MM_DD", "{DATE:YY_MM_DD}"},
    {"pmnuDDMMYYYY", "Date", "YYYY_MM_DD", "{DATE:YYYY_MM_DD}"},
    {"pmnuYYMMDD", "Date", "YYMMDD", "{DATE:YYMMDD}"},
    {"pmnuYYYYMMDD", "Date", "YYYYMMDD", "{DATE:YYYYMMDD}"},
    {"pmnuhhmm", "Time", "hh_mm", "{TIME:hh_mm}"},
    {"pmnuhhmmss", "Time", "hh_mm_ss", "{TIME:hh_mm_ss}"},
    {"pmnuhhmm1", "Time", "hhmm", "{TIME:hhmm}"},
    {"pmnuhhmmss1", "Time", "hhmmss", "{TIME:hhmmss}"},
    {"pmnuTaken", "Photo taken", "Date and time taken", "{$TAKEN}"},
    {"pmnuTakenYear", "Photo taken", "Year", "{$YEAR}"},
    {"pmnuTakenMonth", "Photo taken", "Month", "{$MONTH}"},
    {"pmnuTakenDay", "Photo taken", "Day", "{$DAY}"},
    {"pmnuTakenHour", "Photo taken", "Hour", "{$HOUR}"},
    {"pmnuTakenMinute", "Photo taken", "Minute", "{$MINUTE}"},
    {"pmnuTakenSecond", "Photo taken", "Second", "{$SECOND}"},
    {"pmnuCamera", "Photo taken", "Camera model", "{$CAMERA}"},
    {"pmnuLens", "Photo taken", "Lens", "{$LENS}"},
};

}  // namespace

TRenamePage::TRenamePage(QWidget* parent)
    : TStepPage(parent), UiForm(std::make_unique<Ui::TRenamePage>()) {
  UiForm->setupUi(this);
  WatchForEatenMacros(UiForm->edtRnMask);
  SetUpStepBox(UiForm->cbRename);

  pMenuRn = new QMenu(this);
  pMenuRn->setObjectName(QStringLiteral("pMenuRn"));
  QMap<QString, QMenu*> submenus;
  for (const MacroItem& m : kTemplateMacros) {
    QMenu* menu = pMenuRn;
    if (m.Submenu) {
      // Taking a reference into the map lets the first item of a sub-menu create it and store it
      // in one step; later items find it already there.
      QMenu*& sub = submenus[QLatin1String(m.Submenu)];
      if (!sub) sub = pMenuRn->addMenu(QLatin1String(m.Submenu));
      menu = sub;
    }
    QAction* item = menu->addAction(QString::fromUtf8(m.Caption));
    item->setObjectName(QLatin1String(m.Name));
    item->setData(QString::fromUtf8(m.Macro));
    // Each lambda captures its own item, so the shared handler knows which macro to append.
    connect(item, &QAction::triggered, this, [this, item] { pmnuFileNameClick(item); });
  }
  UiForm->BtnRnMask->setMenu(pMenuRn);

  // textChanged also fires for the text that pmnuFileNameClick sets, so a menu choice refreshes
  // the new name as typing does.
  connect(UiForm->edtRnMask, &QLineEdit::textChanged, this, &TRenamePage::NewNameChanged);
  connect(UiForm->seStartNo, &QSpinBox::valueChanged, this, &TRenamePage::NewNameChanged);
}

TRenamePage::~TRenamePage() = default;

QCheckBox* TRenamePage::cbRename() const { return UiForm->cbRename; }
QLineEdit* TRenamePage::edtRnMask() const { return UiForm->edtRnMask; }
QToolButton* TRenamePage::BtnRnMask() const { return UiForm->BtnRnMask; }
TSpinEdit* TRenamePage::seStartNo() const { return UiForm->seStartNo; }
QLabel* TRenamePage::plRnNewName() const { return UiForm->plRnNewName; }

void TRenamePage::ShowNewName(const QString& currentPicture) {
  // isFile is false for a folder, a missing path and an empty string alike.
  if (!QFileInfo(currentPicture).isFile()) return;
  const QString nameTemplate = UiForm->edtRnMask->text();
  // The date and time macros take the moment of this call, so the name shown can differ from the
  // one a later run gives.
  UiForm->plRnNewName->setText(MakeNewName(nameTemplate, currentPicture, UiForm->seStartNo->value(),
                                           QDateTime::currentDateTime(),
                                           PhotoNameMacros(nameTemplate, currentPicture)));
}

void TRenamePage::pmnuFileNameClick(QAction* item) {
  // An item without macro text leaves the template untouched.
  if (!item || item->data().toString().isEmpty()) return;
  UiForm->edtRnMask->setText(UiForm->edtRnMask->text() + item->data().toString());
}
