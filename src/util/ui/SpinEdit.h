#pragma once

#include <QSpinBox>

// A spin edit: a whole number within a range, typed or stepped with the arrows.
//
// What is typed is limited to MaxLength characters (a sign and digits only). The value follows
// the text at every keystroke: empty text (or a lone sign) counts as the minimum, a number
// outside the range as the nearer end of the range. Leaving the field shows the value it
// counts as. A value set by the program is clamped to the range and may be longer than
// MaxLength ("-360" in a field of three characters).
class TSpinEdit : public QSpinBox {
  Q_OBJECT

 public:
  explicit TSpinEdit(QWidget* parent = nullptr);

  // Characters that may be typed; 0 for no limit.
  int MaxLength() const { return TypedLength; }
  void SetMaxLength(int length) { TypedLength = length; }

 protected:
  QValidator::State validate(QString& input, int& pos) const override;
  int valueFromText(const QString& text) const override;
  void fixup(QString& input) const override;

 private:
  int TypedLength = 0;
};
