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
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <optional>

#include "app/BatchDryRun.h"
#include "app/BatchInfo.h"
#include "app/BatchShares.h"
#include "app/BatchTerminalHost.h"
#include "app/BatchUndo.h"
#include "pictures/PictureListModel.h"
#include "pictures/PictureSources.h"
#include "processing/BatchRun.h"
#include "processing/ProcessLog.h"
#include "processing/RunJournal.h"
#include "settings/SettingsFiles.h"
#include "settings/SettingsSources.h"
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
    "  --keys               list the keys --set takes: key, values, default\n"
    "  --output DIR         the same as --set OutputFolder=DIR\n"
    "  --filter PATTERN     folder-scan filter, default *.*\n"
    "  --recursive          include sub-folders in the scan\n"
    "  --replace MODE       ask | all | skip | cancel (default: ask on a terminal,\n"
    "                       skip otherwise)\n"
    "  --jobs N             pictures processed at once (default: the number of cores)\n"
    "  --memory MB          memory for pictures in work at once; the next picture waits\n"
    "                       while what their work holds (decoded picture, copies,\n"
    "                       encoder's buffers) would pass it (default: a quarter of the\n"
    "                       physical memory)\n"
    "  --in-place           edit in place: the destination may be the source folder, and a\n"
    "                       picture whose output is its own file replaces it (without it,\n"
    "                       such a file is never replaced by --replace all)\n"
    "  --report FILE        write one JSON line per output file (a picture with extra\n"
    "                       sizes has one for each): source, output, outcome (written,\n"
    "                       skipped, failed, not processed), reason, bytes\n"
    "  --no-trash           files the run replaces are not kept in the Trash (for this\n"
    "                       command; the settings key TrashReplaced does so for good)\n"
    "  --undo [JOURNAL]     take back a run: the files it created are removed and those it\n"
    "                       replaced put back from the Trash, each only if unchanged since;\n"
    "                       JOURNAL defaults to the newest run of the program folder\n"
    "  --dry-run            print every picture's target and what is in its way, one\n"
    "                       tab-separated line each (source, target, status, detail;\n"
    "                       with --report the same as JSON lines), writing nothing\n"
    "  --save               write the settings back (with the advanced StartNo) to the\n"
    "                       named settings\n";

const char kUsageEnd[] =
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
    "a PATH, or --dry-run found a problem; 2 usage error or refused start.\n";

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

// What the command line asks for.
struct Options {
  QStringList Paths;
  bool Info = false;
  QString AppDir;  // --appdir, empty when not given
  SettingsSources Sources;
  bool HasOutput = false;
  QString Output;
  QString Filter;
  bool Recursive = false;
  ReplaceMode Replace = ReplaceMode::Skip;
  int Jobs = 0;             // 0: one per core
  qint64 MemoryBudget = 0;  // bytes; 0: the default share of physical memory
  bool InPlace = false;
  bool NoTrash = false;
  bool Undo = false;   // --undo: Paths holds the journal, if one is given
  QString ReportPath;  // empty: no report
  bool Save = false;
  bool DryRun = false;
  bool Quiet = false;
  bool Verbose = false;
  ShareOptions Shares;
};

// The end of the program before a run: the exit status, and what to print where.
struct EarlyExit {
  int Status = kExitUsage;
  QString Out;
  QString Err;
};

QString UsageText() {
  return QString::fromLatin1(kUsage) + QString::fromLatin1(kShareUsage) +
         QString::fromLatin1(kUsageEnd);
}

EarlyExit UsageError(const QString& message, bool withUsage = false) {
  return {kExitUsage, {}, message + QLatin1Char('\n') + (withUsage ? UsageText() : QString())};
}

ReplaceMode DefaultReplaceMode() {
  const bool interactive = isatty(STDIN_FILENO) && isatty(STDERR_FILENO);
  return interactive ? ReplaceMode::Ask : ReplaceMode::Skip;
}

// The values of the options that need checking before anything is read or written.
std::optional<EarlyExit> CheckValues(const QCommandLineParser& parser, Options* options) {
  if (parser.isSet(QStringLiteral("quiet")) && parser.isSet(QStringLiteral("verbose")))
    return UsageError(QStringLiteral("--quiet and --verbose exclude each other."));
  if (parser.isSet(QStringLiteral("dry-run")) && parser.isSet(QStringLiteral("save")))
    return UsageError(QStringLiteral("--dry-run writes nothing: it does not go with --save."));
  if (parser.isSet(QStringLiteral("settings")) && parser.isSet(QStringLiteral("settings-file")))
    return UsageError(QStringLiteral("--settings and --settings-file exclude each other."));
  options->Replace = DefaultReplaceMode();
  if (parser.isSet(QStringLiteral("replace"))) {
    const QString given = parser.value(QStringLiteral("replace"));
    static const QList<QPair<QString, ReplaceMode>> kModes = {
        {QStringLiteral("ask"), ReplaceMode::Ask},
        {QStringLiteral("all"), ReplaceMode::All},
        {QStringLiteral("skip"), ReplaceMode::Skip},
        {QStringLiteral("cancel"), ReplaceMode::Cancel}};
    const auto mode = std::find_if(kModes.cbegin(), kModes.cend(),
                                   [&](const auto& m) { return m.first == given.toLower(); });
    if (mode == kModes.cend())
      return UsageError(
          QStringLiteral("Unknown --replace mode: %1 (ask, all, skip or cancel)").arg(given));
    options->Replace = mode->second;
  }
  if (parser.isSet(QStringLiteral("jobs"))) {
    bool ok = false;
    options->Jobs = parser.value(QStringLiteral("jobs")).toInt(&ok);
    if (!ok || options->Jobs < 1)
      return UsageError(QStringLiteral("--jobs needs a whole number of at least 1."));
  }
  if (parser.isSet(QStringLiteral("memory"))) {
    bool ok = false;
    const qint64 megabytes = parser.value(QStringLiteral("memory")).toLongLong(&ok);
    if (!ok || megabytes < 1 || megabytes > (qint64(1) << 40))
      return UsageError(QStringLiteral("--memory needs a number of megabytes of at least 1."));
    options->MemoryBudget = megabytes << 20;
  }
  // An empty destination would be the root folder; from a script it is a forgotten variable.
  if (options->HasOutput && options->Output.trimmed().isEmpty())
    return UsageError(QStringLiteral("--output needs a folder."));
  return std::nullopt;
}

// --undo [JOURNAL]: the program folder and at most one journal.
std::optional<EarlyExit> UndoOptions(const QCommandLineParser& parser, Options* options) {
  if (options->Paths.size() > 1)
    return UsageError(QStringLiteral("--undo takes one journal at most."), true);
  options->Undo = true;
  options->AppDir = parser.value(QStringLiteral("appdir"));
  return std::nullopt;
}

// Reads the command line into options; an EarlyExit for --help, --version and usage errors.
std::optional<EarlyExit> ParseOptions(const QStringList& arguments, Options* options) {
  QCommandLineParser parser;
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const auto valued = [](const char* name, const char* value) {
    return QCommandLineOption(QString::fromLatin1(name), {}, QString::fromLatin1(value));
  };
  parser.addOptions({QCommandLineOption(QStringLiteral("help")),
                     QCommandLineOption(QStringLiteral("version")),
                     QCommandLineOption(QStringLiteral("info")),
                     valued("appdir", "DIR"),
                     valued("settings", "NAME"),
                     valued("settings-file", "F"),
                     valued("set", "KEY=VALUE"),
                     valued("output", "DIR"),
                     valued("filter", "PATTERN"),
                     QCommandLineOption(QStringLiteral("recursive")),
                     valued("replace", "MODE"),
                     valued("jobs", "N"),
                     valued("memory", "MB"),
                     QCommandLineOption(QStringLiteral("in-place")),
                     valued("report", "FILE"),
                     QCommandLineOption(QStringLiteral("save")),
                     QCommandLineOption(QStringLiteral("quiet")),
                     QCommandLineOption(QStringLiteral("verbose")),
                     QCommandLineOption(QStringLiteral("keys")),
                     QCommandLineOption(QStringLiteral("dry-run")),
                     QCommandLineOption(QStringLiteral("undo")),
                     QCommandLineOption(QStringLiteral("no-trash"))});
  parser.addOptions(ShareCommandLineOptions());
  if (!parser.parse(SpreadResumeArguments(arguments))) return UsageError(parser.errorText(), true);
  if (parser.isSet(QStringLiteral("help"))) return EarlyExit{kExitOk, UsageText(), {}};
  if (parser.isSet(QStringLiteral("version")))
    return EarlyExit{kExitOk, QStringLiteral("quillomar-batch " QUILLOMAR_VERSION "\n"), {}};
  if (parser.isSet(QStringLiteral("keys"))) return EarlyExit{kExitOk, SettingsKeysText(), {}};
  options->Paths = parser.positionalArguments();
  if (parser.isSet(QStringLiteral("undo"))) return UndoOptions(parser, options);
  options->Info = parser.isSet(QStringLiteral("info"));
  if (options->Info)
    return options->Paths.isEmpty() ? UsageError(QStringLiteral("No picture given."), true)
                                    : std::optional<EarlyExit>{};
  if (const std::optional<QString> error =
          ReadShareOptions(parser, !options->Paths.isEmpty(), &options->Shares))
    return UsageError(*error);
  if (options->Paths.isEmpty() && options->Shares.List.isEmpty())
    return UsageError(QStringLiteral("No picture given."), true);

  options->AppDir = parser.value(QStringLiteral("appdir"));
  options->Sources.SettingsFile = parser.value(QStringLiteral("settings-file"));
  options->Sources.Name = parser.value(QStringLiteral("settings"));
  options->Sources.Overrides = parser.values(QStringLiteral("set"));
  options->HasOutput = parser.isSet(QStringLiteral("output"));
  options->Output = parser.value(QStringLiteral("output"));
  options->Filter = parser.isSet(QStringLiteral("filter")) ? parser.value(QStringLiteral("filter"))
                                                           : QStringLiteral("*.*");
  options->Recursive = parser.isSet(QStringLiteral("recursive"));
  options->InPlace = parser.isSet(QStringLiteral("in-place"));
  options->NoTrash = parser.isSet(QStringLiteral("no-trash"));
  options->ReportPath = parser.value(QStringLiteral("report"));
  options->Save = parser.isSet(QStringLiteral("save"));
  options->DryRun = parser.isSet(QStringLiteral("dry-run"));
  // The check numbers pictures as a plain run does; a list, a share or a resumed run numbers
  // them by their place in the whole list, which the check does not follow.
  if (options->DryRun && options->Shares.ByIndex())
    return UsageError(
        QStringLiteral("--dry-run checks a run over PATH arguments: it does not go with --list, "
                       "--list0, --shard or --resume."));
  options->Quiet = parser.isSet(QStringLiteral("quiet"));
  options->Verbose = parser.isSet(QStringLiteral("verbose"));
  return CheckValues(parser, options);
}

// The job's settings: those of the settings sources, --output as the last override, and a
// relative destination taken from the current folder, as a shell user expects. Throws
// QuillomarError for a missing settings file or a bad override.
LoadedSettings SettingsOf(const Options& options, const QString& appDir) {
  SettingsSources sources = options.Sources;
  sources.AppDir = appDir;
  if (options.HasOutput) sources.Overrides << QStringLiteral("OutputFolder=") + options.Output;
  LoadedSettings loaded = LoadSettings(sources);
  const QString output = loaded.Settings.Text(JobField::OutputFolder);
  if (!output.isEmpty() && QFileInfo(output).isRelative())
    loaded.Settings.SetText(
        JobField::OutputFolder,
        WithTrailingBackslash(QDir::cleanPath(QFileInfo(output).absoluteFilePath())));
  return loaded;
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

// A folder given with other paths has no place in the run: a scanned folder is the one source
// folder whose sub-folders the destination mirrors, and files dropped together are not
// mirrored at all. The usage error that names it (as it was typed), or nothing.
std::optional<QString> FolderAmongPaths(const QStringList& paths) {
  if (paths.size() < 2) return std::nullopt;
  for (const QString& path : paths)
    if (QFileInfo(path).isDir())
      return QStringLiteral(
                 "%1 is a folder: give one folder alone, or its files, or a list with --list")
          .arg(path);
  return std::nullopt;
}

// The pictures of the PATH arguments: one folder is scanned (and becomes the source folder),
// anything else is added as if dropped.
BatchJob JobOf(const Options& options) {
  BatchJob job;
  job.Jobs = options.Jobs;
  job.MemoryBudget = options.MemoryBudget;
  job.InPlace = options.InPlace;
  job.NoTrash = options.NoTrash;
  if (options.Paths.isEmpty()) return job;  // a --list
  const QFileInfo first(options.Paths.first());
  QStringList candidates;
  if (options.Paths.size() == 1 && first.isDir()) {
    job.SourceFolder = WithTrailingBackslash(QDir::cleanPath(first.absoluteFilePath()));
    candidates = ScanFolder(job.SourceFolder, options.Filter, options.Recursive);
  } else {
    for (const QString& path : options.Paths)
      candidates << QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  }
  PictureListModel list;
  AddPictures(list, candidates);
  job.Paths = RunPaths(list, candidates);
  return job;
}

// The line that ends a run: what was written (and how many of those from damaged files),
// skipped, failed (and not reached), and where.
QString SummaryLine(const BatchOutcome& outcome, const QString& destination) {
  QString written = QStringLiteral("%1 written").arg(outcome.Written);
  if (outcome.Damaged > 0)
    written += outcome.Damaged == 1
                   ? QStringLiteral(" (1 from a damaged file)")
                   : QStringLiteral(" (%1 from damaged files)").arg(outcome.Damaged);
  QString line = QStringLiteral("%1, %2 skipped, %3 failed")
                     .arg(written)
                     .arg(outcome.Skipped)
                     .arg(outcome.Failed);
  if (outcome.How == BatchOutcome::End::Interrupted)
    line = QStringLiteral("Interrupted: ") + line;
  else if (outcome.How == BatchOutcome::End::Stopped)
    line = QStringLiteral("Stopped: ") + line;
  if (outcome.NotProcessed > 0)
    line += QStringLiteral(", %1 not processed").arg(outcome.NotProcessed);
  return line + QStringLiteral("; destination: ") + destination;
}

// --info: the picture-list row of each path; 1 when some path could not be read.
int PrintInfo(const QStringList& paths, QTextStream& out) {
  bool allRead = true;
  for (const QString& path : paths) {
    bool readable = false;
    out << PictureInfoLine(path, &readable) << "\n";
    allRead = allRead && readable;
  }
  return allRead ? kExitOk : kExitFailed;
}

// Closes the report, flushed to the disk (where a full disk may be noticed only now); the
// reason when it is not complete: earlier, the first write that failed, else what the flush or
// the close says. Empty when every line is in the file.
QString FinishReport(QFile& report, const QString& earlier) {
  QString failure = earlier;
  if (failure.isEmpty() && ::fsync(report.handle()) != 0 && errno != EINVAL)
    failure = qt_error_string(errno);
  report.close();
  if (failure.isEmpty() && report.error() != QFileDevice::NoError) failure = report.errorString();
  return failure;
}

// Runs the job on the terminal and ends it with the summary line; the exit status.
int RunOnTerminal(const Options& options, BatchTerminalHost& host, const SharePlan& plan,
                  QTextStream& err) {
  try {
    const BatchOutcome outcome = RunPlan(host, plan);
    if (outcome.How == BatchOutcome::End::Refused) return kExitUsage;
    host.PrintDamaged();
    if (!options.Quiet)
      host.PrintLine(
          SummaryLine(outcome, WithTrailingBackslash(host.Job().Text(JobField::OutputFolder))));
    const bool whole =
        outcome.How == BatchOutcome::End::Completed && outcome.Failed == 0 && outcome.Damaged == 0;
    return whole ? kExitOk : kExitFailed;
  } catch (const std::exception& e) {
    err << ErrorText(e) << "\n";
    return kExitFailed;
  }
}

// The run with its log and report, then --save; the exit status.
int Run(const Options& options, const QString& appDir, const LoadedSettings& loaded, SharePlan plan,
        QTextStream& err) {
  ProcessLog log;
  log.SetFileName(appDir + QStringLiteral("Log.dat"));
  plan.Job.Log = &log;
  plan.Job.JournalFolder = JournalFolder(appDir);
  QFile report(options.ReportPath);
  // Unbuffered: each picture's line is in the file as soon as the picture is done.
  if (!options.ReportPath.isEmpty() &&
      !report.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
    err << QStringLiteral("Cannot write the report %1: %2")
               .arg(report.fileName(), report.errorString())
        << "\n";
    return kExitUsage;
  }

  const bool progressBar = !options.Quiet && isatty(STDERR_FILENO);
  BatchTerminalHost host(loaded.Settings, options.Replace, options.Verbose, progressBar);
  if (report.isOpen()) host.SetReport(&report);
  BatchTerminalHost::InstallInterruptHandler();
  int status = RunOnTerminal(options, host, plan, err);
  if (report.isOpen()) {
    // A report that misses lines (a full or failing disk) would be taken for the whole account
    // of the run: it is an error of the run.
    const QString failure = FinishReport(report, host.ReportFailure());
    if (!failure.isEmpty()) {
      err << QStringLiteral("Cannot write the report %1: %2").arg(report.fileName(), failure)
          << "\n";
      if (status == kExitOk) status = kExitFailed;
    }
  }
  if (options.Save) {
    try {
      SaveSettingsFile(loaded.Path, host.Job());
    } catch (const QuillomarError& e) {
      err << e.Text() << "\n";
      if (status == kExitOk) status = kExitFailed;
    }
  }
  return status;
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

  Options options;
  if (const std::optional<EarlyExit> exit = ParseOptions(QCoreApplication::arguments(), &options)) {
    out << exit->Out;
    err << exit->Err;
    return exit->Status;
  }
  if (options.Info) return PrintInfo(options.Paths, out);
  if (options.Undo)
    return UndoOnTerminal(ResolveAppDir(options.AppDir), options.Paths.value(0), out, err);
  if (const std::optional<QString> folder = FolderAmongPaths(options.Paths)) {
    err << *folder << "\n";
    return kExitUsage;
  }
  const QString appDir = ResolveAppDir(options.AppDir);
  LoadedSettings loaded;
  try {
    loaded = SettingsOf(options, appDir);
  } catch (const QuillomarError& e) {
    err << e.Text() << "\n";
    return kExitUsage;
  }
  SharePlan plan;
  try {
    plan = PlanShare(options.Shares, JobOf(options), loaded.Settings);
  } catch (const QuillomarError& e) {
    err << e.Text() << "\n";
    return kExitUsage;
  }
  if (plan.Total == 0) {
    err << "No picture to process.\n";
    return kExitUsage;
  }
  if (options.DryRun)
    return PrintTargetCheck(loaded.Settings, plan.Job, options.Replace, options.ReportPath,
                            options.Quiet, out, err);
  return Run(options, appDir, loaded, std::move(plan), err);
}
