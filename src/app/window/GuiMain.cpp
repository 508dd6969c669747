#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

#include "app/window/SingleInstance.h"
#include "app/window/uMain.h"
#include "pictures/ui/uLoading.h"
#include "processing/ui/uProcessing.h"
#include "processing/ui/uReplace.h"
#include "util/AppDir.h"
#include "util/MemoryTuning.h"
#include "util/NewestRequest.h"

namespace {

// The files named on the command line, made absolute: a running copy may have another current
// folder.
QStringList AbsolutePaths(const QStringList& arguments) {
  QStringList paths;
  for (const QString& a : arguments)
    paths.append(QDir::toNativeSeparators(QFileInfo(a).absoluteFilePath()));
  return paths;
}

// 2. The main window, 3. the dialogs that live as long as the program, 4. the message loop;
// returns its exit code once the window has closed and is gone.
int RunWindow(const QString& appDir, const QStringList& files, TSingleInstance& guard) {
  TfrmMain window(appDir);
  TfrmProcess process(&window);
  TfrmReplace replace(&window);
  TfrmLoading loading(&window);
  window.SetRunDialogs(&process, &replace);
  window.SetLoadingDialog(&loading);
  QObject::connect(&guard, &TSingleInstance::FilesReceived, &window,
                   [&window](const QStringList& paths) {
                     window.BringToFront();
                     if (!paths.isEmpty()) window.DropFiles(paths);
                   });

  // Shown, then the message loop; the files of the command line come as a drop.
  window.show();
  if (!files.isEmpty()) window.DropFiles(files);
  return QApplication::exec();
}

}  // namespace

int main(int argc, char* argv[]) {
  ReturnFreedMemoryPromptly();
  // 1. The application and its title, which the single-instance guard also uses.
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Quillomar"));
  QApplication::setApplicationVersion(QStringLiteral(QUILLOMAR_VERSION));
  QApplication::setDesktopFileName(QStringLiteral("io.github.quillomar.Quillomar"));

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Quillomar processes pictures in batches. FILE... are added to the picture list as if "
      "dropped on the window; when Quillomar runs already, they are added to its list."));
  parser.addHelpOption();
  parser.addVersionOption();
  const QCommandLineOption appDirOption(
      QStringLiteral("appdir"), QStringLiteral("Program data folder (Setup.ini, Data/, Log.dat)."),
      QStringLiteral("DIR"));
  parser.addOption(appDirOption);
  parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("Pictures to add."),
                               QStringLiteral("[FILE...]"));
  parser.process(app);
  const QStringList files = AbsolutePaths(parser.positionalArguments());

  // Only one copy runs: a later one hands its files to the first and ends without a window.
  // Without a private folder for its socket the guard is left out, rather than put where
  // another user could answer in its place.
  const RuntimeFolder runtime = PrivateRuntimeFolder();
  const QString socketName = TSingleInstance::ServerName(QApplication::applicationName(), runtime);
  if (socketName.isEmpty())
    std::fprintf(stderr, "%s\n",
                 qPrintable(QStringLiteral("Quillomar runs without its single-instance check: %1")
                                .arg(runtime.Problem)));
  TSingleInstance guard(socketName);
  if (guard.SendToRunning(files)) return 0;
  guard.Listen();

  const int status = RunWindow(ResolveAppDir(parser.value(appDirOption)), files, guard);
  // 5. The previews the closed windows left in work end while the application still stands
  // (a preview may draw text, which needs it).
  NewestRequest::WaitForAllWork();
  return status;
}
