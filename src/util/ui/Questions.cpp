/*
 * Wraps QMessageBox's question, critical and information boxes, each titled with the application
 * name; AskYesNo returns true only when the box closes with Yes.
 */
#include "util/ui/Questions.h"

#include <QApplication>
#include <QMessageBox>

bool AskYesNo(QWidget* parent, const QString& question, bool noByDefault) {
  return QMessageBox::question(
             parent, QApplication::applicationName(), question, QMessageBox::Yes | QMessageBox::No,
             noByDefault ? QMessageBox::No : QMessageBox::Yes) == QMessageBox::Yes;
}

void ShowError(QWidget* parent, const QString& message) {
  QMessageBox::critical(parent, QApplication::applicationName(), message);
}

void ShowInformation(QWidget* parent, const QString& message) {
  QMessageBox::information(parent, QApplication::applicationName(), message);
}
