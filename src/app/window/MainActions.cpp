/*
 * Builds the main window's actions from one table, with a row per action. Create walks the rows in
 * order and makes a QAction for each. It gives the action its object name, "category" property,
 * shortcut, enabled state and icon, adds it to the owner, and stores it in the TMainActions field
 * the row points to. Until Create has run, every field is still nullptr.
 */
#include "app/window/MainActions.h"

#include <QWidget>

#include "util/ui/WindowLook.h"

namespace {

// One action's description; the row's place in kActions sets the order in which the owner receives
// the actions.
struct ActionRow {
  // The field that Create fills with the new action; each field should appear in exactly one row,
  // since a field no row names stays nullptr.
  QAction* TMainActions::*Member;
  // Becomes the action's object name, so the action can be found with findChild.
  const char* Name;
  const char* Category;
  const char* Caption;
  const char* Shortcut;  // empty: none
  // Only the state at creation; the window enables or disables actions later as the list and the
  // run change.
  bool Enabled;
  // Looked up with ProgramIcon by this name.
  const char* Icon;  // program picture, empty for none
};

// clang-format off
const ActionRow kActions[] = {
  {&TMainActions::ActOpenFiles,       "ActOpenFiles",       "File",    "Open Files",        "Ctrl+O", true,  "open-files"},
  {&TMainActions::ActSelectFolder,    "ActSelectFolder",    "File",    "Select Folder",     "",       true,  "select-folder"},
  {&TMainActions::ActPicturesList,    "ActPicturesList",    "File",    "Pictures List",     "",       true,  "pictures-list"},
  {&TMainActions::ActRemoveSel,       "ActRemoveSel",       "File",    "Remove Selected",   "",       false, "remove-selected"},
  {&TMainActions::ActRemoveAll,       "ActRemoveAll",       "File",    "Remove All",        "",       false, "remove-all"},
  {&TMainActions::ActExit,            "ActExit",            "File",    "Exit",              "",       true,  "exit"},
  {&TMainActions::ActStart,           "ActStart",           "Run",     "Start Process",     "F9",     false, "start"},
  {&TMainActions::ActViewLog,         "ActViewLog",         "Tools",   "View Log",          "",       true,  "view-log"},
  {&TMainActions::ActCleanLog,        "ActCleanLog",        "Tools",   "Clean Log",         "",       true,  "clean-log"},
  {&TMainActions::ActPreview,         "ActPreview",         "Run",     "Preview",           "F8",     true,  "preview"},
  {&TMainActions::ActHelpManual,      "ActHelpManual",      "Help",    "Help Manual",       "F1",     false, ""},
  {&TMainActions::ActAbout,           "ActAbout",           "Help",    "About...",          "",       false, ""},
  {&TMainActions::ActFit,             "ActFit",             "View",    "Fit Picture",       "",       true,  ""},
  {&TMainActions::ActShrink,          "ActShrink",          "View",    "Shrink Picture",    "",       true,  ""},
  {&TMainActions::ActStretch,         "ActStretch",         "View",    "Stretch Picture",   "",       true,  ""},
  {&TMainActions::ActUpdateDesEnView, "ActUpdateDesEnView", "Tools",   "Update DesEnView",  "",       true,  ""},
  {&TMainActions::ActShowResize,      "ActShowResize",      "Actions", "Resize",            "Ctrl+1", true,  "resize"},
  {&TMainActions::ActShowWatermark,   "ActShowWatermark",   "Actions", "Add watermark",     "Ctrl+2", true,  "watermark"},
  {&TMainActions::ActShowRename,      "ActShowRename",      "Actions", "Rename",            "Ctrl+3", true,  "rename"},
  {&TMainActions::ActShowOutput,      "ActShowOutput",      "Actions", "Output",            "Ctrl+4", true,  "output"},
  {&TMainActions::ActEditPicture,     "ActEditPicture",     "Tools",   "Edit Picture",      "F10",    true,  "editor"},
  {&TMainActions::actSettingsManager, "actSettingsManager", "Tools",   "Settings Manager",  "",       true,  ""},
  {&TMainActions::ActCheckTargets,    "ActCheckTargets",    "Run",     "Check Targets",     "Shift+F9", false, "check-targets"},
  {&TMainActions::ActUndoRun,         "ActUndoRun",         "Tools",   "Undo Last Run",     "",       true,  "undo-run"},
  {&TMainActions::ActClearFocalPoint, "ActClearFocalPoint", "Tools",   "Clear Focal Point", "",       false, ""},
  {&TMainActions::ActCopyCommandLine, "ActCopyCommandLine", "Tools",   "Copy as Command Line", "",    true,  ""},
  {&TMainActions::ActLastRunDetails,  "ActLastRunDetails",  "Tools",   "Last Run Details",  "",       false, "view-log"},
};
// clang-format on

}  // namespace

void TMainActions::Create(QWidget* owner) {
  for (const ActionRow& row : kActions) {
    auto* action = new QAction(QString::fromLatin1(row.Caption), owner);
    action->setObjectName(QString::fromLatin1(row.Name));
    action->setProperty("category", QString::fromLatin1(row.Category));
    // Only the first character is tested, so "" leaves the action with no shortcut; text such as
    // "Shift+F9" is parsed by QKeySequence.
    if (*row.Shortcut) action->setShortcut(QKeySequence(QString::fromLatin1(row.Shortcut)));
    // The shortcut fires while the owner's window is active, which is why each action is also
    // added to the owner below.
    action->setShortcutContext(Qt::WindowShortcut);
    action->setEnabled(row.Enabled);
    if (*row.Icon) action->setIcon(ProgramIcon(QString::fromLatin1(row.Icon)));
    owner->addAction(action);
    // Writes through the row's member pointer; for the first row, this sets this->ActOpenFiles.
    this->*row.Member = action;
  }
}
