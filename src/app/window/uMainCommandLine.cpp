// "Copy as Command Line": the window's job as the quillomar-batch command that runs it, for a
// script or another machine. The options come from the engine (settings/CommandLineOf); the
// window gives its options, its program folder's defaults and its list.
#include <QClipboard>
#include <QGuiApplication>

#include "app/window/uMain.h"
#include "settings/CommandLineOf.h"

QString TfrmMain::JobCommandLine() const {
  return BashCommand(QStringList{QStringLiteral("quillomar-batch")} +
                     JobCommandArguments(Settings(), JobSettings::Defaults(AppDir)) +
                     CommandPathArguments(PictureListData.Paths(), SourceFolder));
}

void TfrmMain::ActCopyCommandLineExecute() {
  QGuiApplication::clipboard()->setText(JobCommandLine());
}
