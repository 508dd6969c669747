/*
 * Gives a step page's check box its bold, accent-coloured caption and forwards every toggle of it,
 * whatever its source, as StepChanged.
 */
#include "app/window/pages/OptionPage.h"

#include <QCheckBox>

#include "util/ui/WindowLook.h"

void TStepPage::SetUpStepBox(QCheckBox* box) {
  Box = box;
  QFont bold = Box->font();
  bold.setBold(true);
  Box->setFont(bold);
  Box->setStyleSheet(QStringLiteral("QCheckBox { color: rgb(%1, %2, %3); }")
                         .arg(WindowColors::Accent.red())
                         .arg(WindowColors::Accent.green())
                         .arg(WindowColors::Accent.blue()));
  connect(Box, &QCheckBox::toggled, this, &TStepPage::StepChanged);
}
