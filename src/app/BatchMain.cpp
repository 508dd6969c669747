#include <sys/stat.h>
#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSet>
#include <QTextStream>
#include <QThread>
#include <cstdio>
#include <exception>

#include "app/BatchInfo.h"
#include "app/BatchTerminalHost.h"
#include "pictures/PictureListModel.h"
#include "pictures/PictureSources.h"
#include "processing/BatchRun.h"
#include "processing/ProcessLog.h"
#include "settings/SettingsFiles.h"
#include "util/AppDir.h"
#include "util/Errors.h"
#include "util/MemoryTuning.h"
#include "util/PathText.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

const char kUsage[] =
    "Usage: quillomar-batch [OPTIONS] PATH...\n"
    "Processes picture files in a batch with the settings of the Quillomar window.\n"
    "\n"
    "  PATH                 picture files (added as if dropped on the window) or one folder\n"
    "                       (scanned as by \"Select Folder\"; its sub-folders are mirrored)\n"
    "  --appdir DIR         program data folder (Setup.ini, Data/, Log.dat)\n"
    "  --settings NAME      named settings DataDir/NAME.set (default: the current one)\n"
    "  --settings-file F    a settings file by path\n"
    "  --set KEY=VALUE      override one settings key, value as in a settings file\n"
    "                       (repeatable)\n"
    "  --output DIR         the same as --set OutputFolder=DIR\n"
    "  --filter PATTERN     folder-scan filter, default *.*\n"
    "  --recursive          include sub-folders in the scan\n"
    "  --replace MODE       ask | all | skip | cancel (default: ask on a terminal,\n"
    "                       skip otherwise)\n"
    "  --jobs N             pictures processed at once (default: the number of cores)\n"
    "  --memory MB          memory for pictures in work at once; the next picture waits\n"
    "                       while their decoded size would pass it (default: a quarter of\n"
    "                       the physical memory)\n"
    "  --in-place           edit in place: the destination may be the source folder, and a\n"
    "                       picture whose output is its own file replaces it (without it,\n"
    "                       such a file is never replaced by --replace all)\n"
    "  --report FILE        write one JSON line per picture: source, output, outcome\n"
    "                       (written, skipped, failed, not processed), reason, bytes\n"
    "  --save               write the settings back (with the advanced StartNo) to the\n"
    "                       named settings\n"
    "  --info               print the picture-list row of each PATH (type, dimensions,\n"
    "                       colours, size, DPI), tab-separated\n"
    "  --quiet              no progress bar, no summary line\n"
    "  --verbose            the run's details lines on standard output\n"
    "  --help               show this text\n"
    "  --version            show the version\n"
    "\n"
    "Failed pictures are named on standard error with the reason, and so are pictures\n"
    "written from damaged files (as far as they could be read); a summary line\n"
    "(written, skipped, failed, destination) ends every run.\n"
    "Exit status: 0 every picture written or skipped; 1 some picture failed or was read\n"
    "from a damaged file, or the run was interrupted or stopped, or --info could not read\n"
    "a PATH; 2 usage error or refused start.\n";

int UsageError(QTextStream& err, const QString& message) {
  err << message << "\n";
  return kExitUsage;
}

// Without a session (a server, a cron job) XDG_RUNTIME_DIR is unset and Qt warns about it on
// standard error at every start. Give it the private folder Qt would fall back to, created
// readable by the user only, so that the warning does not mix with the program's own messages.
void UsePrivateRuntimeDir() {
#ifdef Q_OS_UNIX
  if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) return;
  const QByteArray dir =
      QDir::tempPath().toLocal8Bit() + "/runtime-" + QByteArray::number(getuid());
  QFileInfo info(QString::fromLocal8Bit(dir));
  if (!info.exists() && ::mkdir(dir.constData(), 0700) != 0) return;
  if (QFileInfo(QString::fromLocal8Bit(dir)).isDir()) qputenv("XDG_RUNTIME_DIR", dir);
#endif
}

// The run's list: the pictures that AddPictures listed, and in their places the candidates that
// no file answers to (a missing file, a name that cannot be represented), which the run
// reports as failed instead of dropping them in silence.
QStringList RunPaths(const PictureListModel& list, const QStringList& candidates) {
  const QStringList listed = list.Paths();
  const QSet<QString> inList(listed.cbegin(), listed.cend());
  QSet<QString> seen;
  QStringList paths;
  for (const QString& path : candidates) {
    if (seen.contains(path) || !(inList.contains(path) || IsMissingPicture(path))) continue;
    seen.insert(path);
    paths << path;
  }
  return paths;
}

// The line that ends a run: what was written, skipped, failed (and not reached), and where.
QString SummaryLine(const BatchOutcome& outcome, const QString& destination) {
  QString line = QStringLiteral("%1 written, %2 skipped, %3 failed")
                     .arg(outcome.Written)
                     .arg(outcome.Skipped)
                     .arg(outcome.Failed);
  if (outcome.How == BatchOutcome::End::Interrupted)
    line = QStringLiteral("Interrupted: ") + line;
  else if (outcome.How == BatchOutcome::End::Stopped)
    line = QStringLiteral("Stopped: ") + line;
  if (outcome.NotProcessed > 0)
    line += QStringLiteral(", %1 not processed").arg(outcome.NotProcessed);
  if (outcome.Damaged > 0)
    line += QStringLiteral(", %1 of them written from damaged files").arg(outcome.Damaged);
  return line + QStringLiteral("; destination: ") + destination;
}

}  // namespace

int main(int argc, char* argv[]) {
  ReturnFreedMemoryPromptly();
  // The text engine draws with QPainter, which needs a GUI application object; the
  // offscreen platform keeps the command line independent of a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  UsePrivateRuntimeDir();
  QGuiApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("quillomar-batch"));
  QCoreApplication::setApplicationVersion(QStringLiteral(QUILLOMAR_VERSION));

  QTextStream out(stdout);
  QTextStream err(stderr);
  QCommandLineParser parser;
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const QCommandLineOption help(QStringLiteral("help"));
  const QCommandLineOption version(QStringLiteral("version"));
  const QCommandLineOption info(QStringLiteral("info"));
  const QCommandLineOption appDirOption(QStringLiteral("appdir"), {}, QStringLiteral("DIR"));
  const QCommandLineOption settingsOption(QStringLiteral("settings"), {}, QStringLiteral("NAME"));
  const QCommandLineOption settingsFileOption(QStringLiteral("settings-file"), {},
                                              QStringLiteral("F"));
  const QCommandLineOption setOption(QStringLiteral("set"), {}, QStringLiteral("KEY=VALUE"));
  const QCommandLineOption outputOption(QStringLiteral("output"), {}, QStringLiteral("DIR"));
  const QCommandLineOption filterOption(QStringLiteral("filter"), {}, QStringLiteral("PATTERN"),
                                        QStringLiteral("*.*"));
  const QCommandLineOption recursive(QStringLiteral("recursive"));
  const QCommandLineOption replaceOption(QStringLiteral("replace"), {}, QStringLiteral("MODE"));
  const QCommandLineOption jobsOption(QStringLiteral("jobs"), {}, QStringLiteral("N"));
  const QCommandLineOption memoryOption(QStringLiteral("memory"), {}, QStringLiteral("MB"));
  const QCommandLineOption inPlace(QStringLiteral("in-place"));
  const QCommandLineOption reportOption(QStringLiteral("report"), {}, QStringLiteral("FILE"));
  const QCommandLineOption save(QStringLiteral("save"));
  const QCommandLineOption quiet(QStringLiteral("quiet"));
  const QCommandLineOption verbose(QStringLiteral("verbose"));
  parser.addOptions({help, version, info, appDirOption, settingsOption, settingsFileOption,
                     setOption, outputOption, filterOption, recursive, replaceOption, jobsOption,
                     memoryOption, inPlace, reportOption, save, quiet, verbose});
  if (!parser.parse(QCoreApplication::arguments())) {
    err << parser.errorText() << "\n" << kUsage;
    return kExitUsage;
  }
  if (parser.isSet(help)) {
    out << kUsage;
    return kExitOk;
  }
  if (parser.isSet(version)) {
    out << "quillomar-batch " << QUILLOMAR_VERSION << "\n";
    return kExitOk;
  }
  const QStringList paths = parser.positionalArguments();
  if (paths.isEmpty()) {
    err << "No picture given.\n" << kUsage;
    return kExitUsage;
  }
  if (parser.isSet(info)) {
    bool allRead = true;
    for (const QString& path : paths) {
      bool readable = false;
      out << PictureInfoLine(path, &readable) << "\n";
      allRead = allRead && readable;
    }
    return allRead ? kExitOk : kExitFailed;
  }

  // Options that need checking before anything is read or written.
  if (parser.isSet(quiet) && parser.isSet(verbose))
    return UsageError(err, QStringLiteral("--quiet and --verbose exclude each other."));
  if (parser.isSet(settingsOption) && parser.isSet(settingsFileOption))
    return UsageError(err, QStringLiteral("--settings and --settings-file exclude each other."));
  const bool interactive = isatty(STDIN_FILENO) && isatty(STDERR_FILENO);
  ReplaceMode replaceMode = interactive ? ReplaceMode::Ask : ReplaceMode::Skip;
  if (parser.isSet(replaceOption)) {
    const QString mode = parser.value(replaceOption).toLower();
    if (mode == QStringLiteral("ask"))
      replaceMode = ReplaceMode::Ask;
    else if (mode == QStringLiteral("all"))
      replaceMode = ReplaceMode::All;
    else if (mode == QStringLiteral("skip"))
      replaceMode = ReplaceMode::Skip;
    else if (mode == QStringLiteral("cancel"))
      replaceMode = ReplaceMode::Cancel;
    else
      return UsageError(err, QStringLiteral("Unknown --replace mode: %1 (ask, all, skip or cancel)")
                                 .arg(parser.value(replaceOption)));
  }
  int jobs = 0;  // one per core
  if (parser.isSet(jobsOption)) {
    bool ok = false;
    jobs = parser.value(jobsOption).toInt(&ok);
    if (!ok || jobs < 1)
      return UsageError(err, QStringLiteral("--jobs needs a whole number of at least 1."));
  }
  qint64 memoryBudget = 0;  // the default share of physical memory
  if (parser.isSet(memoryOption)) {
    bool ok = false;
    const qint64 megabytes = parser.value(memoryOption).toLongLong(&ok);
    if (!ok || megabytes < 1 || megabytes > (qint64(1) << 40))
      return UsageError(err, QStringLiteral("--memory needs a number of megabytes of at least 1."));
    memoryBudget = megabytes << 20;
  }

  // The settings: a file by path, a named settings file, or the current one of Setup.ini.
  const QString appDir = ResolveAppDir(parser.value(appDirOption));
  QString settingsPath;
  if (parser.isSet(settingsFileOption)) {
    settingsPath = parser.value(settingsFileOption);
    if (!QFileInfo(settingsPath).isFile())
      return UsageError(err, QStringLiteral("Settings file not found: %1").arg(settingsPath));
  } else if (parser.isSet(settingsOption)) {
    settingsPath = NamedSettingsPath(appDir, parser.value(settingsOption));
    if (!QFileInfo(settingsPath).isFile())
      return UsageError(err, QStringLiteral("Named settings not found: %1 (%2)")
                                 .arg(parser.value(settingsOption), settingsPath));
  } else {
    settingsPath = NamedSettingsPath(appDir, ReadSetupIni(appDir).SelSettings);
  }
  JobSettings settings = LoadSettingsFile(settingsPath, appDir);
  QStringList overrides = parser.values(setOption);
  // An empty destination would be the root folder; from a script it is a forgotten variable.
  if (parser.isSet(outputOption) && parser.value(outputOption).trimmed().isEmpty())
    return UsageError(err, QStringLiteral("--output needs a folder."));
  if (parser.isSet(outputOption))
    overrides << QStringLiteral("OutputFolder=") + parser.value(outputOption);
  for (const QString& assignment : overrides) {
    const qsizetype eq = assignment.indexOf(QLatin1Char('='));
    const QString key = assignment.left(eq).trimmed();
    const FieldInfo* field = eq < 0 ? nullptr : FindField(key);
    if (!field) return UsageError(err, QStringLiteral("Unknown settings key: %1").arg(key));
    if (!settings.SetFromSettingsText(field->Id, assignment.mid(eq + 1)))
      return UsageError(err, QStringLiteral("Bad value for %1: %2")
                                 .arg(QLatin1String(field->Key), assignment.mid(eq + 1)));
  }

  // A relative destination is taken from the current folder, as a shell user expects.
  const QString output = settings.Text(JobField::OutputFolder);
  if (!output.isEmpty() && QFileInfo(output).isRelative())
    settings.SetText(JobField::OutputFolder,
                     WithTrailingBackslash(QDir::cleanPath(QFileInfo(output).absoluteFilePath())));

  // The picture list: one folder is scanned, anything else is added as if dropped.
  PictureListModel list;
  BatchJob job;
  const QFileInfo first(paths.first());
  QStringList candidates;
  if (paths.size() == 1 && first.isDir()) {
    job.SourceFolder = WithTrailingBackslash(QDir::cleanPath(first.absoluteFilePath()));
    candidates = ScanFolder(job.SourceFolder, parser.value(filterOption), parser.isSet(recursive));
  } else {
    for (const QString& path : paths)
      candidates << QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  }
  AddPictures(list, candidates);
  job.Paths = RunPaths(list, candidates);
  if (job.Paths.isEmpty()) {
    err << "No picture to process.\n";
    return kExitUsage;
  }
  job.Jobs = jobs;
  job.MemoryBudget = memoryBudget;
  job.InPlace = parser.isSet(inPlace);

  ProcessLog log;
  log.SetFileName(appDir + QStringLiteral("Log.dat"));
  job.Log = &log;

  QFile report;
  if (parser.isSet(reportOption)) {
    report.setFileName(parser.value(reportOption));
    // Unbuffered: each picture's line is in the file as soon as the picture is done.
    if (!report.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
      return UsageError(err, QStringLiteral("Cannot write the report %1: %2")
                                 .arg(report.fileName(), report.errorString()));
  }

  const bool progressBar = !parser.isSet(quiet) && isatty(STDERR_FILENO);
  BatchTerminalHost host(settings, replaceMode, parser.isSet(verbose), progressBar);
  if (report.isOpen()) host.SetReport(&report);
  BatchTerminalHost::InstallInterruptHandler();

  int status = kExitOk;
  try {
    const BatchOutcome outcome = RunBatch(host, job);
    if (outcome.How == BatchOutcome::End::Refused)
      status = kExitUsage;
    else if (outcome.How != BatchOutcome::End::Completed || outcome.Failed > 0 ||
             outcome.Damaged > 0)
      status = kExitFailed;
    host.PrintDamaged();
    if (outcome.How != BatchOutcome::End::Refused && !parser.isSet(quiet))
      host.PrintLine(
          SummaryLine(outcome, WithTrailingBackslash(host.Job().Text(JobField::OutputFolder))));
  } catch (const QuillomarError& e) {
    err << e.Text() << "\n";
    status = kExitFailed;
  } catch (const std::exception& e) {
    err << QString::fromLocal8Bit(e.what()) << "\n";
    status = kExitFailed;
  }

  if (parser.isSet(save)) {
    try {
      SaveSettingsFile(settingsPath, host.Job());
    } catch (const QuillomarError& e) {
      err << e.Text() << "\n";
      if (status == kExitOk) status = kExitFailed;
    }
  }
  return status;
}
