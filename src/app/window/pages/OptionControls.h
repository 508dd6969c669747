#pragma once

#include <QList>
#include <array>
#include <functional>
#include <span>

#include "settings/JobSettings.h"

class QObject;
class QWidget;
class TFontDlg;

// How a change of an option reaches the destination preview.
enum class DestinationRefresh {
  Never,    // not at all (the option does not change the destination picture, or its page
            // refreshes it itself)
  Update,   // through the action "Update DesEnView" (and the section captions)
  IfShown,  // the destination preview at once, when its page is shown
  Always,   // the destination preview at once, whichever preview page is shown
  Delayed,  // restart the preview's refresh delay (typed fields)
};

// The control that shows and edits each field of JobSettings, by its object name, beside the
// field table (keyed by the same JobField, in the same order), and how a change in it
// refreshes the destination preview. The six font fields are held by the font dialog
// "FontDlg"; "InitDir" has no control (the main window's member).
struct OptionControlRow {
  JobField Field;
  const char* Control;  // nullptr: no control
  DestinationRefresh Refresh;
};
std::span<const OptionControlRow> OptionControlRows();

// The object name of the control of a field; nullptr for "InitDir".
const char* ControlNameOf(JobField field);
// How a change of the field's control refreshes the destination preview.
DestinationRefresh RefreshOf(JobField field);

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

  // Connects the change signal of every control whose row asks for a refresh to refresh,
  // called with the row's kind of refresh, for as long as receiver lives: a switch's toggled,
  // a choice's currentIndexChanged, a number's valueChanged, a text's textChanged, a colour
  // chosen in the colour dialog, a font chosen in the font dialog (once for its six fields).
  // The pages' own reactions to the same signals (enabling, the width/height coupling) are
  // connected when the pages are made, so they run first.
  void ConnectRefresh(QObject* receiver,
                      const std::function<void(DestinationRefresh)>& refresh) const;

  // The control of a field (the font dialog for the font fields); nullptr for "InitDir".
  QObject* Control(JobField field) const { return Controls[static_cast<int>(field)]; }

 private:
  std::array<QObject*, kJobFieldCount> Controls{};
  TFontDlg* FontDlg;
};
