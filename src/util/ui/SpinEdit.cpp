#include "util/ui/SpinEdit.h"

#include <algorithm>

namespace {

// Whether text is an optional sign followed by ASCII digits (at least one).
bool IsWholeNumber(const QString& text) {
  qsizetype i = text.startsWith(u'-') || text.startsWith(u'+') ? 1 : 0;
  if (i >= text.size()) return false;
  for (; i < text.size(); ++i)
    if (text[i] < u'0' || text[i] > u'9') return false;
  return true;
}

}  // namespace

TSpinEdit::TSpinEdit(QWidget* parent) : QSpinBox(parent) {
  setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
  setKeyboardTracking(true);
}

QValidator::State TSpinEdit::validate(QString& input, int&) const {
  // The program's own texts pass: a loaded "-360" stays even where three characters are typed.
  if (input == textFromValue(value())) return QValidator::Acceptable;
  if (TypedLength > 0 && input.size() > TypedLength) return QValidator::Invalid;
  if (input.startsWith(u'-') && minimum() >= 0) return QValidator::Invalid;
  if (input.isEmpty() || input == u"-" || input == u"+") return QValidator::Acceptable;
  return IsWholeNumber(input) ? QValidator::Acceptable : QValidator::Invalid;
}

int TSpinEdit::valueFromText(const QString& text) const {
  bool ok = false;
  const qlonglong number = text.toLongLong(&ok);
  if (!ok) return minimum();
  return static_cast<int>(std::clamp<qlonglong>(number, minimum(), maximum()));
}

void TSpinEdit::fixup(QString& input) const { input = textFromValue(valueFromText(input)); }
