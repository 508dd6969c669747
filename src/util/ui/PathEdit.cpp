/*
 * Builds a line edit with a trailing action button drawn from a program picture; triggering it
 * emits Browse, and SetBrowseHint later swaps its tooltip and picture.
 */
#include "util/ui/PathEdit.h"

#include <QAction>

#include "util/ui/WindowLook.h"

TPathEdit::TPathEdit(QWidget* parent) : QLineEdit(parent) {
  Button = addAction(ProgramIcon(QStringLiteral("select-folder")), QLineEdit::TrailingPosition);
  Button->setObjectName(QStringLiteral("BrowseButton"));
  connect(Button, &QAction::triggered, this, &TPathEdit::Browse);
}

void TPathEdit::SetBrowseHint(const QString& hint, const QString& icon) {
  Button->setToolTip(hint);
  Button->setIcon(ProgramIcon(icon));
}
