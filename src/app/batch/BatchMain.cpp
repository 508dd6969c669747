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

#include "app/batch/BatchDryRun.h"
#include "app/batch/BatchInfo.h"
#include "app/batch/BatchOverrides.h"
#include "app/batch/BatchReportFile.h"
#include "app/batch/BatchShares.h"
#include "app/batch/BatchTerminalHost.h"
#include "app/batch/BatchUndo.h"
#include "pictures/PictureListModel.h"
#include "pictures/PictureSources.h"
#include "processing/records/ProcessLog.h"
#include "processing/records/RunJournal.h"
#include "processing/run/BatchRun.h"
#include "processing/shares/RunReport.h"
#include "settings/CommandLineOf.h"
#include "settings/CommandShorthands.h"
#include "settings/MacroCheck.h"
#include "settings/SettingsFiles.h"
#include "settings/SettingsSources.h"
#include "util/AppDir.h"
#include "util/Errors.h"
#include "util/MemoryTuning.h"
#include "util/PathText.h"
#include "util/RuntimeFolder.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

const char kUsage[] =
    "Usage: quillomar-batch [OPTIONS] PATH...\n"
    "Processes picture files in a batch with the settings of the Quillomar window.\n"
    "\n"
    "  PATH                 picture files (added as if dropped on the window) or one folder\n"
    "                       (scanned as by \"Select Folder\"; its sub-folders are mirrored)\n";

const char kUsageOptions[] =
    "\n"
    "Options:\n"
    "  --appdir DIR         program data folder (Setup.ini, Data/, Log.dat)\n"
    "  --settings NAME      named settings DataDir/NAME.set (default: the current one)\n"
    "  --settings-file F    a settings file by path\n"
    "  --defaults           start from every key's default, not from named settings\n"
    "  --print-command      print the command that runs this job (--defaults, --output,\n"
    "                       the shorthands and --set for what differs from the defaults,\n"
    "                       quoted for bash) and the PATHs given, and stop\n"
    "  --set KEY=VALUE      override one settings key, value as in a settings file\n"
    "                       (repeatable)\n"
    "  --keys               list the keys --set takes: key, values, default\n"
    "  --output DIR         the same as --set OutputFolder=DIR\n"
    "  --filter PATTERN     folder-scan filter, default *.* (a resize filter's name is\n"
    "                       the shorthand --filter NAME)\n"
    "  --recursive          include sub-folders in the scan; a folder that cannot be read\n"
    "                       is named (and in --report) and makes the exit status 1\n"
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
    "                       sizes has one for each, however the run ends): source,\n"
    "                       output, outcome (written, skipped, failed, not processed),\n"
    "                       reason, bytes; a write that fails gives the system's reason\n"
    "  --no-trash           files the run replaces are not kept in the Trash (for this\n"
    "                       command; the settings key TrashReplaced does so for good)\n"
    "  --undo [JOURNAL]     take back a run: the files it created are removed and those it\n"
    "                       replaced put back from the Trash, each only if unchanged since;\n"
    "                       JOURNAL defaults to the newest run of the program folder\n"
    "  --dry-run            print every picture's target and what is in its way, one\n"
    "                       tab-separated line each (source, target, status, detail;\n"
    "                       with --report the same as JSON lines), numbered as the run\n"
    "                       numbers them (also with --list, --shard and --resume),\n"
    "                       writing nothing, not even a missing program folder\n"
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
    "from a damaged file, or a folder of the scan could not be read, or the run was\n"
    "interrupted or stopped, or --info could not read a PATH, or --dry-run found a\n"
    "problem; 2 usage error or refused start (a list or a --resume report that cannot be\n"
    "read included).\n";

// Without a session (a server, a cron job) XDG_RUNTIME_DIR is unset and Qt warns about it on
// standard error at every start. Give it the private folder Qt would fall back to, made
// readable by the user only, so that the warning does not mix with the program's own messages:
// only when that folder is the user's own and closed to others (another user may have made the
// name first in the shared temporary folder), else Qt's own warning stands.
void UsePrivateRuntimeDir() {
#ifdef Q_OS_UNIX
  if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) return;
  const RuntimeFolder folder = PrivateRuntimeFolder({}, QDir::tempPath());
  if (!folder.Path.isEmpty()) qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder.Path));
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
  bool PrintCommand = false;
  bool Quiet = false;
  bool Verbose = false;
  QStringList Line;      // the arguments, for the overrides in their order (OverridesOfLine)
  QSet<QString> Valued;  // the options that take a value
  ShareOptions Shares;
};

// The end of the program before a run: the exit status, and what to print where.
struct EarlyExit {
  int Status = kExitUsage;
  QString Out;
  QString Err;
};

QString UsageText() {
  return QString::fromLatin1(kUsage) + ShorthandsHelp() + QString::fromLatin1(kUsageOptions) +
         QString::fromLatin1(kShareUsage) + QString::fromLatin1(kUsageEnd);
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
  if (parser.isSet(QStringLiteral("defaults")) &&
      (parser.isSet(QStringLiteral("settings")) || parser.isSet(QStringLiteral("settings-file"))))
    return UsageError(
        QStringLiteral("--defaults reads no settings: it does not go with "
                       "--settings or --settings-file."));
  if (parser.isSet(QStringLiteral("defaults")) && parser.isSet(QStringLiteral("save")))
    return UsageError(
        QStringLiteral("--defaults reads no settings file: there is none to --save."));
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

// The option of options named name; nullptr when there is none.
const QCommandLineOption* FindOption(const QList<QCommandLineOption>& options,
                                     const QString& name) {
  for (const QCommandLineOption& option : options)
    if (option.names().contains(name)) return &option;
  return nullptr;
}

// Reads the command line into options; an EarlyExit for --help, --version and usage errors.
std::optional<EarlyExit> ParseOptions(const QStringList& arguments, Options* options) {
  QCommandLineParser parser;
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const auto valued = [](const char* name, const char* value) {
    return QCommandLineOption(QString::fromLatin1(name), {}, QString::fromLatin1(value));
  };
  QList<QCommandLineOption> all = {QCommandLineOption(QStringLiteral("help")),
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
                                   QCommandLineOption(QStringLiteral("no-trash")),
                                   QCommandLineOption(QStringLiteral("defaults")),
                                   QCommandLineOption(QStringLiteral("print-command"))};
  all << ShareCommandLineOptions();
  for (const Shorthand& s : Shorthands())
    if (!FindOption(all, QLatin1String(s.Name))) all << valued(s.Name, s.ValueName);
  parser.addOptions(all);
  const QStringList spread = SpreadResumeArguments(arguments);
  if (!parser.parse(spread)) return UsageError(parser.errorText(), true);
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
  options->PrintCommand = parser.isSet(QStringLiteral("print-command"));
  if (options->Paths.isEmpty() && options->Shares.List.isEmpty() && !options->PrintCommand)
    return UsageError(QStringLiteral("No picture given."), true);

  options->AppDir = parser.value(QStringLiteral("appdir"));
  options->Sources.SettingsFile = parser.value(QStringLiteral("settings-file"));
  options->Sources.Name = parser.value(QStringLiteral("settings"));
  options->Sources.Defaults = parser.isSet(QStringLiteral("defaults"));
  QSet<QString> valuedNames;
  for (const QCommandLineOption& option : all)
    if (!option.valueName().isEmpty())
      valuedNames.unite(QSet<QString>(option.names().cbegin(), option.names().cend()));
  // The values are checked here; --quality, which needs the format the job writes, is
  // translated again once the settings are read (SettingsOf).
  try {
    const LineOverrides line = OverridesOfLine(spread, valuedNames);
    options->Sources.Overrides = line.Overrides;
    options->Filter = line.ScanFilter.value_or(QStringLiteral("*.*"));
  } catch (const QuillomarError& e) {
    return UsageError(e.Text());
  }
  options->Line = spread;
  options->Valued = valuedNames;
  options->HasOutput = parser.isSet(QStringLiteral("output"));
  options->Output = parser.value(QStringLiteral("output"));
  options->Recursive = parser.isSet(QStringLiteral("recursive"));
  options->InPlace = parser.isSet(QStringLiteral("in-place"));
  options->NoTrash = parser.isSet(QStringLiteral("no-trash"));
  options->ReportPath = parser.value(QStringLiteral("report"));
  options->Save = parser.isSet(QStringLiteral("save"));
  options->DryRun = parser.isSet(QStringLiteral("dry-run"));
  options->Quiet = parser.isSet(QStringLiteral("quiet"));
  options->Verbose = parser.isSet(QStringLiteral("verbose"));
  return CheckValues(parser, options);
}

// The job's settings: those of the settings sources, then the line's --set and shorthands in
// their order, --output as the last override, and a relative destination taken from the current
// folder, as a shell user expects. --quality sets the quality of the format the job writes with
// all of that applied. explained receives what each shorthand set. Throws QuillomarError for a
// missing settings file or a bad override.
LoadedSettings SettingsOf(const Options& options, const QString& appDir, QStringList* explained) {
  SettingsSources sources = options.Sources;
  sources.AppDir = appDir;
  if (options.HasOutput) sources.Overrides << QStringLiteral("OutputFolder=") + options.Output;
  const int format = LoadSettings(sources).Settings.Int(JobField::OutputFormat);
  const LineOverrides line = OverridesOfLine(options.Line, options.Valued, format);
  *explained = line.Explained;
  sources.Overrides = line.Overrides;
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
// anything else is added as if dropped. The folders that the scan could not read are added to
// unreadable.
BatchJob JobOf(const Options& options, QList<UnreadableFolder>* unreadable) {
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
    candidates = ScanFolder(job.SourceFolder, options.Filter, options.Recursive, {}, unreadable);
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
// skipped, failed (and not reached), the folders of the scan that could not be read, and
// where.
QString SummaryLine(const BatchOutcome& outcome, const QString& destination,
                    int unreadableFolders) {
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
  if (unreadableFolders > 0)
    line += unreadableFolders == 1 ? QStringLiteral(", 1 folder not read")
                                   : QStringLiteral(", %1 folders not read").arg(unreadableFolders);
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

// The report lines of the folders that the scan could not read, before the pictures' lines:
// the folder as the source, failed, without an index. The reason of the first line that could
// not be written; empty when all were.
QString ReportUnreadableFolders(ReportFile& report, const QList<UnreadableFolder>& folders) {
  for (const UnreadableFolder& folder : folders) {
    PictureResult result;
    result.Source = folder.Path;
    result.What = PictureResult::Outcome::Failed;
    result.Reason = UnreadableFolderText(folder);
    const QByteArray line = ReportLine(result, -1);
    if (report.write(line) != line.size()) return report.errorString();
  }
  return {};
}

// Runs the job on the terminal and ends it with the summary line; the exit status.
int RunOnTerminal(const Options& options, BatchTerminalHost& host, const SharePlan& plan,
                  int unreadableFolders, QTextStream& err) {
  try {
    const BatchOutcome outcome = RunPlan(host, plan);
    if (outcome.How == BatchOutcome::End::Refused) return kExitUsage;
    host.PrintDamaged();
    if (!options.Quiet)
      host.PrintLine(SummaryLine(outcome,
                                 WithTrailingBackslash(host.Job().Text(JobField::OutputFolder)),
                                 unreadableFolders));
    const bool whole = outcome.How == BatchOutcome::End::Completed && outcome.Failed == 0 &&
                       outcome.Damaged == 0 && unreadableFolders == 0;
    return whole ? kExitOk : kExitFailed;
  } catch (const std::exception& e) {
    err << ErrorText(e) << "\n";
    return kExitFailed;
  }
}

// The run with its log and report, then --save; the exit status. unreadable: the folders of the
// scan that could not be read (named on standard error already).
int Run(const Options& options, const QString& appDir, const LoadedSettings& loaded, SharePlan plan,
        const QList<UnreadableFolder>& unreadable, QTextStream& err) {
  ProcessLog log;
  log.SetFileName(appDir + QStringLiteral("Log.dat"));
  plan.Job.Log = &log;
  plan.Job.JournalFolder = JournalFolder(appDir);
  if (options.Save) plan.Job.SavedSettingsFile = loaded.Path;
  // Each picture's line is in the file as soon as the picture is done.
  ReportFile report;
  if (!options.ReportPath.isEmpty() && !report.Create(options.ReportPath)) {
    err << QStringLiteral("Cannot write the report %1: %2")
               .arg(options.ReportPath, report.errorString())
        << "\n";
    return kExitUsage;
  }
  const QString folderLinesFailure =
      report.isOpen() ? ReportUnreadableFolders(report, unreadable) : QString();

  const bool progressBar = !options.Quiet && isatty(STDERR_FILENO);
  BatchTerminalHost host(loaded.Settings, options.Replace, options.Verbose, progressBar);
  if (report.isOpen()) host.SetReport(&report);
  BatchTerminalHost::InstallInterruptHandler();
  int status = RunOnTerminal(options, host, plan, static_cast<int>(unreadable.size()), err);
  if (report.isOpen()) {
    // A report that misses lines (a full or failing disk) would be taken for the whole account
    // of the run: it is an error of the run.
    const QString failure =
        report.Finish(folderLinesFailure.isEmpty() ? host.ReportFailure() : folderLinesFailure);
    if (!failure.isEmpty()) {
      err << QStringLiteral("Cannot write the report %1: %2").arg(report.Path(), failure) << "\n";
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
  // The check before a run writes nothing, not even a missing program folder; nor does
  // --print-command.
  const QString appDir = options.DryRun || options.PrintCommand ? FindAppDir(options.AppDir)
                                                                : ResolveAppDir(options.AppDir);
  LoadedSettings loaded;
  QStringList explained;
  try {
    loaded = SettingsOf(options, appDir, &explained);
  } catch (const QuillomarError& e) {
    err << e.Text() << "\n";
    return kExitUsage;
  }
  if (options.Verbose)
    for (const QString& line : explained) out << line << "\n";
  // A value whose macro the shell ate still runs, but says so.
  for (const QString& warning : EatenMacroWarnings(loaded.Settings)) err << warning << "\n";
  if (options.PrintCommand) {
    QStringList paths;
    for (const QString& path : options.Paths) paths << QFileInfo(path).absoluteFilePath();
    out << BashCommand(QStringList{QStringLiteral("quillomar-batch")} +
                       JobCommandArguments(loaded.Settings, JobSettings::Defaults(appDir)) + paths)
        << "\n";
    return kExitOk;
  }
  SharePlan plan;
  QList<UnreadableFolder> unreadable;
  try {
    plan = PlanShare(options.Shares, JobOf(options, &unreadable), loaded.Settings);
  } catch (const QuillomarError& e) {
    err << e.Text() << "\n";
    return kExitUsage;
  }
  // Every folder of the scan that could not be read, whose pictures the run leaves out.
  for (const UnreadableFolder& folder : unreadable) err << UnreadableFolderText(folder) << "\n";
  if (plan.Total == 0) {
    err << "No picture to process.\n";
    return kExitUsage;
  }
  if (options.DryRun)
    return PrintTargetCheck(loaded.Settings, plan, unreadable, options.Replace, options.ReportPath,
                            options.Quiet, out, err);
  return Run(options, appDir, loaded, std::move(plan), unreadable, err);
}
