#include "app/window/pages/RenamePage.h"

#include <QFileInfo>
#include <QMenu>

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
};

}  // namespace

TRenamePage::TRenamePage(QWidget* parent)
    : TStepPage(parent), UiForm(std::make_unique<Ui::TRenamePage>()) {
  UiForm->setupUi(this);
  SetUpStepBox(UiForm->cbRename);

  pMenuRn = new QMenu(this);
  pMenuRn->setObjectName(QStringLiteral("pMenuRn"));
  QMap<QString, QMenu*> submenus;
  for (const MacroItem& m : kTemplateMacros) {
    QMenu* menu = pMenuRn;
    if (m.Submenu) {
      QMenu*& sub = submenus[QLatin1String(m.Submenu)];
      if (!sub) sub = pMenuRn->addMenu(QLatin1String(m.Submenu));
      menu = sub;
    }
    QAction* item = menu->addAction(QString::fromUtf8(m.Caption));
    item->setObjectName(QLatin1String(m.Name));
    item->setData(QString::fromUtf8(m.Macro));
    connect(item, &QAction::triggered, this, [this, item] { pmnuFileNameClick(item); });
  }
  UiForm->BtnRnMask->setMenu(pMenuRn);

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
  if (!QFileInfo(currentPicture).isFile()) return;
  UiForm->plRnNewName->setText(
      MakeNewName(UiForm->edtRnMask->text(), currentPicture, UiForm->seStartNo->value()));
}

void TRenamePage::pmnuFileNameClick(QAction* item) {
  if (!item || item->data().toString().isEmpty()) return;
  UiForm->edtRnMask->setText(UiForm->edtRnMask->text() + item->data().toString());
}
