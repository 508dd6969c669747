/*
 * Turns the share options of a run spread over several processes into a plan, and runs it.
 * SpreadResumeArguments works on the raw arguments before parsing, and ReadShareOptions checks the
 * parsed options. PlanShare reads the earlier reports, then the list file or the PATH arguments.
 * It keeps this share's pictures in the job and sets aside, as DecidedEntry, lines with a problem,
 * pictures whose output another share writes, and pictures already written. RunPlan reports the
 * set-aside entries through ForEachResult, one line per output, then runs the rest and adds both
 * counts to the outcome.
 */
#include "app/batch/BatchShares.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/batch/BatchTerminalHost.h"
#include "processing/run/BatchRun.h"
#include "processing/shares/OutputClashes.h"
#include "processing/shares/RunReport.h"
#include "processing/work/ExtraOutputs.h"
#include "util/Errors.h"
#include "util/PathText.h"

const char kShareUsage[] =
    "  --list FILE          the pictures to process, one path per line, in that order\n"
    "                       (- for standard input), instead of PATH arguments; a line\n"
    "                       that is empty, longer than 4096 bytes or holds a NUL byte\n"
    "                       fails with its number\n"
    "  --list0 FILE         the same with paths separated by NUL characters (find -print0)\n"
    "  --base DIR           listed paths below DIR keep their sub-folders below the\n"
    "                       destination, as in a folder scan; other paths fail\n"
    "  --shard K/N          take only the pictures whose index i in the list (or the\n"
    "                       folder scan) has i mod N = K (0 <= K < N); the shares of N\n"
    "                       processes together write what one run would\n"
    "  --resume REPORT...   skip the pictures that these earlier reports record as\n"
    "                       written and whose outputs are all still as written; a\n"
    "                       report that cannot be read refuses the start\n";

QList<QCommandLineOption> ShareCommandLineOptions() {
  // Each option has an empty description, since kShareUsage holds the help text, and takes a value
  // shown under the second name.
  const auto valued = [](const char* name, const char* value) {
    return QCommandLineOption(QString::fromLatin1(name), {}, QString::fromLatin1(value));
  };
  return {valued("list", "FILE"), valued("list0", "FILE"), valued("base", "DIR"),
          valued("shard", "K/N"), valued("resume", "REPORT")};
}

QStringList SpreadResumeArguments(const QStringList& arguments) {
  QStringList spread;
  // Example: "prog --resume a.txt b.txt --shard 0/2" becomes "prog --resume a.txt --resume b.txt
  // --shard 0/2". An argument that starts with a dash, or names an existing folder, ends the
  // reports, so a PATH folder after them stays a PATH.
  for (int i = 0; i < arguments.size(); ++i) {
    spread << arguments[i];
    if (arguments[i] != QStringLiteral("--resume") && arguments[i] != QStringLiteral("-resume"))
      continue;
    if (i + 1 < arguments.size()) spread << arguments[++i];  // the first report, whatever it is
    while (i + 1 < arguments.size() && !arguments[i + 1].startsWith(QLatin1Char('-')) &&
           !QFileInfo(arguments[i + 1]).isDir())
      spread << QStringLiteral("--resume") << arguments[++i];
  }
  return spread;
}

std::optional<QString> ReadShareOptions(const QCommandLineParser& parser, bool hasPaths,
                                        ShareOptions* options) {
  const bool list = parser.isSet(QStringLiteral("list"));
  const bool list0 = parser.isSet(QStringLiteral("list0"));
  if (list && list0) return QStringLiteral("--list and --list0 exclude each other.");
  if (list || list0) {
    if (hasPaths) return QStringLiteral("--list and --list0 take the place of PATH arguments.");
    options->List = parser.value(list ? QStringLiteral("list") : QStringLiteral("list0"));
    options->Separator = list ? '\n' : '\0';
    // Refuses an empty value such as "--list=".
    if (options->List.isEmpty()) return QStringLiteral("--list needs a file (or -).");
  }
  if (parser.isSet(QStringLiteral("base"))) {
    // Relies on List having been filled just above, so --base without --list or --list0 is
    // refused.
    if (options->List.isEmpty()) return QStringLiteral("--base goes with --list or --list0.");
    const QFileInfo base(parser.value(QStringLiteral("base")));
    if (!base.isDir())
      return QStringLiteral("--base needs a folder: %1").arg(parser.value(QStringLiteral("base")));
    // Stored absolute and cleaned, with the final separator that ShareOptions::Base expects.
    options->Base = WithTrailingBackslash(QDir::cleanPath(base.absoluteFilePath()));
  }
  if (parser.isSet(QStringLiteral("shard"))) {
    const QString given = parser.value(QStringLiteral("shard"));
    const std::optional<Shard> shard = ParseShard(given);
    if (!shard)
      return QStringLiteral("--shard needs K/N with whole numbers 0 <= K < N: %1").arg(given);
    if (parser.isSet(QStringLiteral("save")))
      return QStringLiteral(
          "--save cannot be used with --shard: no share may advance the stored "
          "start number.");
    options->Share = *shard;
    options->Sharded = true;
  }
  // values returns every --resume given, which is why each report has to be its own --resume
  // option.
  options->Resume = parser.values(QStringLiteral("resume"));
  return std::nullopt;
}

namespace {

PathList ReadListFile(const ShareOptions& options, OutputClashes* clashes) {
  QFile file;
  const bool standardInput = options.List == QStringLiteral("-");
  // For a named list, the comma operator sets the file name before the open.
  const bool opened = standardInput
                          ? file.open(stdin, QIODevice::ReadOnly)
                          : (file.setFileName(options.List), file.open(QIODevice::ReadOnly));
  if (!opened)
    throw QuillomarError(
        QStringLiteral("Cannot read the list %1: %2").arg(options.List, file.errorString()));
  const ListFormat format{options.Separator, options.Base, QDir::currentPath()};
  std::function<void(const ListEntry&)> every;
  // Without a clash check, every stays empty.
  if (clashes) every = [clashes](const ListEntry& entry) { clashes->See(entry); };
  return ReadPathList(file, format, options.Share, every);
}

DecidedEntry Decided(const ListEntry& entry, PictureResult::Outcome what, const QString& reason) {
  DecidedEntry decided;
  decided.Entry = entry;
  decided.What = what;
  decided.Reason = reason;
  return decided;
}

}  // namespace

void ForEachResult(const DecidedEntry& decided, int outputs,
                   const std::function<void(const PictureResult&, int output)>& f) {
  for (int k = 0; k < decided.Entry.Count; ++k) {
    const ListEntry line = decided.Entry.Line(k);
    PictureResult result;
    result.Source = line.Path;
    result.Index = line.Index;
    result.What = decided.What;
    // Example: a run of three empty lines gives three results, each with its own line's problem,
    // while a single entry takes decided.Reason.
    result.Reason = decided.Entry.Count > 1 ? line.Problem : decided.Reason;
    // For a resumed entry, the number of results is the number of earlier records, not outputs.
    if (!decided.Earlier.isEmpty()) {
      // Resumed: each output as the earlier run left it.
      for (int o = 0; o < decided.Earlier.size(); ++o) {
        const WrittenRecord& record = decided.Earlier[o];
        PictureResult each = result;
        each.Output = record.Output;
        if (record.Kept) {
          each.Reason = QStringLiteral("Kept as an earlier run found it: ") + record.Output;
        } else {
          each.Reason = QStringLiteral("Written by an earlier run: ") + record.Output;
          each.Bytes = record.Bytes;
          each.Resumed = true;
        }
        f(each, o);
      }
      continue;
    }
    // Output stays empty unless decided.Outputs holds foreseen paths, which happens only for a
    // picture skipped over a clash.
    for (int o = 0; o < outputs; ++o) {
      PictureResult each = result;
      if (o < decided.Outputs.size()) each.Output = decided.Outputs[o];
      // Said once, with the main output.
      each.OutputWrittenByRun = o == 0 && !decided.Outputs.isEmpty();
      f(each, o);
    }
  }
}

SharePlan PlanShare(const ShareOptions& options, BatchJob job, const JobSettings& settings) {
  SharePlan plan;
  // The main output plus one per extra output; for example, two extra sizes give 3.
  plan.Outputs = 1 + static_cast<int>(ExtraOutputsOf(settings).size());
  plan.Total = static_cast<int>(job.Paths.size());
  // Without --list, --shard or --resume, the job runs as given, and Total is the number of PATH
  // arguments.
  if (!options.ByIndex()) {
    plan.Job = std::move(job);
    return plan;
  }
  // The reports first: a report that cannot be read refuses the start before the list is read.
  const EarlierRuns earlier = ReadEarlierRuns(options.Resume);
  plan.Warnings = earlier.Warnings;
  // With --base, listed paths below it keep their sub-folders below the destination.
  if (!options.Base.isEmpty()) job.SourceFolder = options.Base;
  std::optional<OutputClashes> clashes;
  // The clash check runs only for more than one share, and only with settings for which
  // OutputClashes::Possible holds.
  if (options.Share.N > 1 && OutputClashes::Possible(settings))
    clashes.emplace(settings, job.SourceFolder, options.Share);
  PathList list;
  if (options.List.isEmpty()) {
    if (clashes)
      for (int i = 0; i < job.Paths.size(); ++i) clashes->See(ListEntry{i, job.Paths[i], {}});
    list = ShareOf(job.Paths, options.Share);
  } else {
    list = ReadListFile(options, clashes ? &*clashes : nullptr);
  }
  // Total counts the whole list, not just this share.
  plan.Total = list.Total;
  // Paths and ListIndices are rebuilt side by side: ListIndices[i] is the list index of Paths[i].
  job.Paths.clear();
  job.ListIndices.clear();
  for (const ListEntry& entry : list.Entries) {
    if (!entry.Problem.isEmpty()) {
      plan.Decided << Decided(entry, PictureResult::Outcome::Failed, entry.Problem);
      continue;
    }
    if (clashes && clashes->Clashes.contains(entry.Index)) {
      plan.Decided << Decided(entry, PictureResult::Outcome::Skipped,
                              QStringLiteral("%1: its output has the name of that of line %2 of "
                                             "the list, which another share writes")
                                  .arg(entry.Path)
                                  .arg(clashes->Clashes.value(entry.Index) + 1));
      plan.Decided.last().Outputs = clashes->ForeseenOutputs(entry);
      continue;
    }
    const auto record = earlier.Written.constFind(entry.Path);
    // A picture is skipped only when StillWritten confirms that all plan.Outputs outputs are as
    // recorded; otherwise it runs again.
    if (record != earlier.Written.cend() && StillWritten(*record, plan.Outputs)) {
      plan.Decided << Decided(entry, PictureResult::Outcome::Skipped, {});
      plan.Decided.last().Earlier = record->Outputs;
      continue;
    }
    job.Paths << entry.Path;
    job.ListIndices << entry.Index;
  }
  plan.Job = std::move(job);
  return plan;
}

BatchOutcome RunPlan(BatchTerminalHost& host, const SharePlan& plan) {
  // The warnings about damaged reports come before any picture's result.
  for (const QString& warning : plan.Warnings) host.ShowError(warning);
  BatchOutcome decided;
  // Decided entries are given to the host before the job runs, so their report lines come first.
  for (const DecidedEntry& entry : plan.Decided)
    ForEachResult(entry, plan.Outputs, [&](const PictureResult& result, int) {
      if (result.Resumed) host.AddDetailsLine(result.Reason);
      host.PictureFinished(result);
      (result.What == PictureResult::Outcome::Failed ? decided.Failed : decided.Skipped) += 1;
    });
  BatchOutcome outcome;
  // A share with nothing left to run (all resumed, or a list shorter than the shares) is done.
  if (plan.Job.Paths.isEmpty())
    outcome.How = BatchOutcome::End::Completed;
  else
    outcome = RunBatch(host, plan.Job);
  // A refused run returns its own outcome, without the decided counts.
  if (outcome.How == BatchOutcome::End::Refused) return outcome;
  outcome.Failed += decided.Failed;
  outcome.Skipped += decided.Skipped;
  return outcome;
}
