#pragma once

#include <QWidget>

#include "settings/JobSettings.h"

class QCheckBox;
class QVBoxLayout;

// A page of the option area (plOption). Each page holds the controls of some JobSettings
// fields: they are the store the user edits. The main window builds a JobSettings from the
// pages whenever a reader asks, and assigns the pages from one when settings are loaded.
class TOptionPage : public QWidget {
  Q_OBJECT

 public:
  using QWidget::QWidget;

  // Shows the values of the fields this page holds, in settings-file key order. A control
  // whose value changes runs its change reaction, as if the user had changed it.
  virtual void AssignFrom(const JobSettings& settings) = 0;
  // Writes the values of the fields this page holds into settings; other fields stay.
  virtual void ReadInto(JobSettings& settings) const = 0;
};

// An option page that begins with a bold step check box ("I want to ... my pictures"), which
// switches the page's processing step on or off. Its field is a switch of JobSettings.
class TStepPage : public TOptionPage {
  Q_OBJECT

 public:
  TStepPage(const QString& pageName, const QString& boxName, const QString& caption, JobField field,
            QWidget* parent = nullptr);

  QCheckBox* StepBox() const { return Box; }

  void AssignFrom(const JobSettings& settings) override;
  void ReadInto(JobSettings& settings) const override;

 signals:
  // The step check box changed, by the user or by a load.
  void StepChanged(bool on);

 protected:
  // The page's layout under the check box, for the page's own controls.
  QVBoxLayout* Body() const { return BodyLayout; }

 private:
  QCheckBox* Box;
  JobField Field;
  QVBoxLayout* BodyLayout;
};
