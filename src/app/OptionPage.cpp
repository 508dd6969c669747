/*
 * Builds a step page: a bold, accent-coloured check box that switches the page's step on and off,
 * above a body layout where subclasses add their controls. The page reads and writes one
 * JobSettings switch field through that box.
 */
#include "app/OptionPage.h"

#include <QCheckBox>
#include <QVBoxLayout>

#include "util/ui/WindowLook.h"

TStepPage::TStepPage(const QString& pageName, const QString& boxName, const QString& caption,
                     JobField field, QWidget* parent)
    : TOptionPage(parent), Field(field) {
  setObjectName(pageName);
  Box = new QCheckBox(caption, this);
  // The object name is what TOptionControls looks up (for example "cbRename"), so it must match
  // the box's row in the binding table.
  Box->setObjectName(boxName);
  Box->setChecked(true);  // the form's state; a load sets the user's
  QFont bold = font();
  bold.setBold(true);
  Box->setFont(bold);
  Box->setStyleSheet(QStringLiteral("QCheckBox { color: rgb(%1, %2, %3); }")
                         .arg(WindowColors::Accent.red())
                         .arg(WindowColors::Accent.green())
                         .arg(WindowColors::Accent.blue()));
  // Any change of the box is forwarded as StepChanged, whether the user clicked it or a load's
  // setChecked changed it. A setChecked to the value already shown emits nothing.
  connect(Box, &QCheckBox::toggled, this, &TStepPage::StepChanged);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 6, 8, 4);
  layout->setSpacing(4);
  layout->addWidget(Box);
  // BodyLayout sits between the box and the stretch, so whatever subclasses add stays packed under
  // the box at the top of the page.
  BodyLayout = new QVBoxLayout;
  layout->addLayout(BodyLayout);
  layout->addStretch();
}

void TStepPage::AssignFrom(const JobSettings& settings) { Box->setChecked(settings.On(Field)); }

void TStepPage::ReadInto(JobSettings& settings) const { settings.SetOn(Field, Box->isChecked()); }
