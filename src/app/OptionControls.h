#pragma once

#include <QList>
#include <array>
#include <span>

#include "settings/JobSettings.h"

class QObject;
class QWidget;
class TFontDlg;

// The control that shows and edits each field of JobSettings, by its object name, beside the
// field table (keyed by the same JobField, in the same order). The six font fields are held by
// the font dialog "FontDlg"; "InitDir" has no control (the main window's member).
struct OptionControlRow {
  JobField Field;
  const char* Control;  // nullptr: no control
};
std::span<const OptionControlRow> OptionControlRows();

// The object name of the control of a field; nullptr for "InitDir".
const char* ControlNameOf(JobField field);

// Binds the option controls of the pages to JobSettings through the two tables: one loop
// assigns the controls from settings, one reads them back.
//
// Kinds of control by the field's kind: switch QCheckBox, choice QComboBox (its items are put
// in from the field table here), number TSpinEdit (range and typed length from the table),
// text QLineEdit, colour TColorSwatch, font the font of FontDlg.
class TOptionControls {
 public:
  // Finds every control of the table among the children of pages. A control missing from the
  // forms is a programming error: it stops the program with the control's name.
  TOptionControls(const QList<QWidget*>& pages, TFontDlg* fontDlg);

  // Shows settings in the controls in settings-file key order. A switch, number or text whose
  // value changes emits its change signal, so its reaction runs as if the user had entered it;
  // a choice, the colour and the font are set without any reaction.
  void Assign(const JobSettings& settings) const;
  // The same for one field (the run's advance of "StartNo", a list it selects for itself).
  void AssignField(JobField field, const JobSettings& settings) const;

  // Writes the value of every control into settings ("InitDir" stays as it is).
  void ReadInto(JobSettings& settings) const;

  // The control of a field (the font dialog for the font fields); nullptr for "InitDir".
  QObject* Control(JobField field) const { return Controls[static_cast<int>(field)]; }

 private:
  std::array<QObject*, kJobFieldCount> Controls{};
  TFontDlg* FontDlg;
};
