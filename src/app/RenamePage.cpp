/*
 * Builds the rename step page, with a "New name" row holding the label plRnNewName. ShowNewName
 * fills that label with the name the rename template would give the current picture, using the
 * counter held in settings.
 */
#include "app/RenamePage.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>

#include "transforms/RenameTemplate.h"

TRenamePage::TRenamePage(QWidget* parent)
    : TStepPage(QStringLiteral("spRename"), QStringLiteral("cbRename"),
                QStringLiteral("I want to rename my pictures"), JobField::RenameChecked, parent) {
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(QStringLiteral("New name  -->"), this));
  plRnNewName = new QLabel(this);
  plRnNewName->setObjectName(QStringLiteral("plRnNewName"));
  plRnNewName->setFrameShape(QFrame::StyledPanel);
  plRnNewName->setFrameShadow(QFrame::Sunken);
  plRnNewName->setMinimumWidth(220);
  plRnNewName->setTextInteractionFlags(Qt::TextSelectableByMouse);
  row->addWidget(plRnNewName, 1);
  row->addStretch();
  // The row goes into the step page's body, below the Rename step box.
  Body()->addLayout(row);
}

void TRenamePage::ShowNewName(const QString& currentPicture, const JobSettings& settings) {
  // A path that is not an existing file, including an empty one, leaves the label's previous text.
  if (!QFileInfo(currentPicture).isFile()) return;
  plRnNewName->setText(MakeNewName(settings.Text(JobField::RnMask), currentPicture,
                                   settings.Int(JobField::StartNo)));
}
