#include "app/OutputPage.h"

TOutputPage::TOutputPage(QWidget* parent) : TOptionPage(parent) {
  setObjectName(QStringLiteral("spOutput"));
}

void TOutputPage::AssignFrom(const JobSettings&) {}

void TOutputPage::ReadInto(JobSettings&) const {}

void TOutputPage::cbOutputFormatChange() {
  // The format's controls join this page with the output options.
}
