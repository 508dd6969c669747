/*
 * Keeps a line edit's own tooltip and text colour, then re-checks the text on every change.
 * Whenever EatenMacro gives a non-empty result, the warning tooltip and red text take their place.
 */
#include "app/window/pages/EatenMacroHint.h"

#include <QColor>
#include <QLineEdit>
#include <QPalette>

#include "settings/MacroCheck.h"

namespace {

// The field's own tooltip and text colour, and the warning in their place while the text holds
// an eaten macro.
void Follow(QLineEdit* edit, const QString& ownToolTip, const QColor& ownText) {
  // A non-empty result is quoted at the head of the warning.
  const QString eaten = EatenMacro(edit->text());
  QPalette palette = edit->palette();
  if (eaten.isEmpty()) {
    edit->setToolTip(ownToolTip);
    palette.setColor(QPalette::Text, ownText);
  } else {
    edit->setToolTip(QStringLiteral("%1 is no macro: typed on a command line in double quotes, a "
                                    "macro loses its $ to the shell ({$EY} becomes {}). %2")
                         .arg(eaten, ownToolTip));
    palette.setColor(QPalette::Text, Qt::red);
  }
  edit->setPalette(palette);
}

}  // namespace

void WatchForEatenMacros(QLineEdit* edit) {
  // Read before the first Follow, so what gets restored is the field's own tooltip and colour,
  // never the warning.
  const QString ownToolTip = edit->toolTip();
  const QColor ownText = edit->palette().color(QPalette::Text);
  QObject::connect(edit, &QLineEdit::textChanged, edit,
                   [edit, ownToolTip, ownText] { Follow(edit, ownToolTip, ownText); });
  // Checks the text the field already holds, which no textChanged will report.
  Follow(edit, ownToolTip, ownText);
}
