#pragma once

#include <QString>

class QWidget;

// The program's message boxes, titled with the application's name.

// A question with the question icon and the buttons Yes and No; true for Yes. Enter answers
// Yes, or No when noByDefault (a question whose Yes destroys something).
bool AskYesNo(QWidget* parent, const QString& question, bool noByDefault = false);

// A refusal or failure with the error icon and the button OK.
void ShowError(QWidget* parent, const QString& message);

// A notice that nothing is wrong, with the information icon and the button OK.
void ShowInformation(QWidget* parent, const QString& message);
