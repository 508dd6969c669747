#pragma once

#include <QAction>
#include <QString>

// The action list of the main window (ActListMain): every command of the window as one
// QAction, so that enabling an action enables every button, menu item and task-pane item
// bound to it. The main window connects each action's triggered signal to its handler.
struct TMainActions {
  // File
  QAction* ActOpenFiles = nullptr;
  QAction* ActSelectFolder = nullptr;
  QAction* ActPicturesList = nullptr;
  QAction* ActRemoveSel = nullptr;
  QAction* ActRemoveAll = nullptr;
  QAction* ActExit = nullptr;
  // Run
  QAction* ActStart = nullptr;
  QAction* ActPreview = nullptr;
  QAction* ActCheckTargets = nullptr;
  // Tools
  QAction* ActViewLog = nullptr;
  QAction* ActCleanLog = nullptr;
  QAction* ActEditPicture = nullptr;
  QAction* ActUpdateDesEnView = nullptr;
  QAction* actSettingsManager = nullptr;
  QAction* ActUndoRun = nullptr;  // takes back the newest run of the journal (uMainUndo.cpp)
  // forgets the focal points of the highlighted pictures (uMainFocus.cpp)
  QAction* ActClearFocalPoint = nullptr;
  // puts the quillomar-batch command of the current job on the clipboard (uMainCommands.cpp)
  QAction* ActCopyCommandLine = nullptr;
  // shows the last run's details lines again, once its progress dialog has closed (uMainRun.cpp)
  QAction* ActLastRunDetails = nullptr;
  // Help: never enabled; the "Tutorial" and "About..." labels run their operations directly.
  QAction* ActHelpManual = nullptr;
  QAction* ActAbout = nullptr;
  // View
  QAction* ActFit = nullptr;
  QAction* ActShrink = nullptr;
  QAction* ActStretch = nullptr;
  // Actions
  QAction* ActShowResize = nullptr;
  QAction* ActShowWatermark = nullptr;
  QAction* ActShowRename = nullptr;
  QAction* ActShowOutput = nullptr;

  // Creates every action, owned by owner and added to it (so their shortcuts work anywhere in
  // the window), with its object name, caption, category (the property "category"), shortcut,
  // icon and initial enabled state.
  void Create(QWidget* owner);
};
