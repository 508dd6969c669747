#include "app/WatermarkPage.h"

TWatermarkPage::TWatermarkPage(QWidget* parent)
    : TStepPage(QStringLiteral("spWatermark"), QStringLiteral("cbAddWatermark"),
                QStringLiteral("I want to watermark my pictures"), JobField::WatermarkChecked,
                parent) {}

void TWatermarkPage::cmWmTypeChange() {
  // The type's controls join this page with the watermark options.
}
