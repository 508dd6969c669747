#include "app/window/pages/FontDlg.h"

#include <QDialogButtonBox>
#include <QFontDialog>
#include <QFontInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "texteffects/TextCanvas.h"
#include "watermark/ui/ColorSwatch.h"

namespace {

// Style bits of a watermark font.
constexpr int kBold = 1;
constexpr int kItalic = 2;
constexpr int kUnderline = 4;
constexpr int kStrikeOut = 8;

}  // namespace

TFontDlg::TFontDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FontDlg"));
  setWindowTitle(QStringLiteral("Font"));

  // Qt's own font chooser, set in this dialog as a part of it.
  FontChooser = new QFontDialog(this);
  FontChooser->setObjectName(QStringLiteral("FontChooser"));
  FontChooser->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
  FontChooser->setWindowFlags(Qt::Widget);
  FontChooser->setSizeGripEnabled(false);
  // The chooser's fields and lists stand under their column's label ("Font", "Font style",
  // "Size"): named after it for a screen reader where Qt names them not.
  if (auto* grid = qobject_cast<QGridLayout*>(FontChooser->layout()))
    for (int column = 0; column < grid->columnCount(); ++column) {
      QLayoutItem* head = grid->itemAtPosition(0, column);
      auto* label = head ? qobject_cast<QLabel*>(head->widget()) : nullptr;
      if (!label) continue;
      const QString name = label->text().remove(QLatin1Char('&')).remove(QLatin1Char(':'));
      for (int row = 1; row < grid->rowCount(); ++row) {
        QLayoutItem* cell = grid->itemAtPosition(row, column);
        QWidget* field = cell ? cell->widget() : nullptr;
        if (field && !qobject_cast<QLabel*>(field) && field->accessibleName().isEmpty())
          field->setAccessibleName(name);
      }
    }
  // The chooser is a dialog itself: Escape (or Enter) would close it alone and leave this
  // dialog empty. Its ending ends this dialog the same way instead, and it stays shown.
  connect(FontChooser, &QDialog::finished, this, [this](int result) {
    FontChooser->setVisible(true);
    done(result);
  });

  auto* colorRow = new QHBoxLayout;
  auto* colorLabel = new QLabel(QStringLiteral("&Color:"), this);
  TextColor = new TColorSwatch(this);
  TextColor->setObjectName(QStringLiteral("shFontColor"));
  TextColor->setToolTip(QStringLiteral("The colour of the text"));
  TextColor->setFixedSize(40, 21);
  colorLabel->setBuddy(TextColor);
  colorRow->addWidget(colorLabel);
  colorRow->addWidget(TextColor);
  colorRow->addStretch();
  connect(TextColor, &TColorSwatch::Pressed, this,
          [this] { TextColor->ChooseColor(QStringLiteral("Text colour")); });

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* column = new QVBoxLayout(this);
  column->addWidget(FontChooser, 1);
  column->addLayout(colorRow);
  column->addWidget(buttons);
  FontChooser->setVisible(true);
}

QFont TFontDlg::DialogFont(const WatermarkFont& font) {
  // The chooser lists the installed faces; a name that only resolves to one ("Arial" drawn
  // with Liberation Sans) is shown as that face.
  QFont f(font.Name);
  f.setFamily(QFontInfo(f).family());
  if (font.Size > 0) f.setPointSize(font.Size);
  f.setBold((font.Style & kBold) != 0);
  f.setItalic((font.Style & kItalic) != 0);
  f.setUnderline((font.Style & kUnderline) != 0);
  f.setStrikeOut((font.Style & kStrikeOut) != 0);
  return f;
}

WatermarkFont TFontDlg::ChosenFont(const WatermarkFont& font, const QFont& dialogFont) {
  WatermarkFont chosen = font;
  const QString family = dialogFont.family();
  if (family.compare(QFontInfo(QFont(font.Name)).family(), Qt::CaseInsensitive) != 0 &&
      family.compare(font.Name, Qt::CaseInsensitive) != 0)
    chosen.Name = family;
  if (dialogFont.pointSize() > 0) chosen.Size = dialogFont.pointSize();
  chosen.Style = (dialogFont.bold() ? kBold : 0) | (dialogFont.italic() ? kItalic : 0) |
                 (dialogFont.underline() ? kUnderline : 0) |
                 (dialogFont.strikeOut() ? kStrikeOut : 0);
  return chosen;
}

bool TFontDlg::Execute() {
  FontChooser->setVisible(true);
  FontChooser->setCurrentFont(DialogFont(Font));
  TextColor->SetColorValue(Font.Color);
  if (exec() != QDialog::Accepted) return false;
  WatermarkFont chosen = ChosenFont(Font, FontChooser->currentFont());
  chosen.Color = TextColor->ColorValue();
  Font = chosen;
  emit FontChosen();
  return true;
}
