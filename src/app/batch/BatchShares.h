#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "processing/run/BatchHost.h"
#include "processing/run/BatchJob.h"
#include "processing/shares/PathList.h"
#include "processing/shares/RunReport.h"
#include "settings/JobSettings.h"

class BatchTerminalHost;

// The command line's options for runs spread over several processes: a list of paths
// (--list, --list0, --base), the share of it that this process takes (--shard) and the
// pictures that earlier runs wrote (--resume).
struct ShareOptions {
  QString List;  // the list file, "-" for standard input; empty: the PATH arguments
  char Separator = '\n';
  QString Base;  // with the final separator; empty: no mirroring of listed paths
  Shard Share;
  bool Sharded = false;  // --shard was given
  QStringList Resume;    // earlier reports
  // Whether a picture's running number comes from its index in the whole list.
  bool ByIndex() const { return !List.isEmpty() || Sharded || !Resume.isEmpty(); }
};

// The help text of these options (lines of the usage text).
extern const char kShareUsage[];

// The options to add to the command-line parser.
QList<QCommandLineOption> ShareCommandLineOptions();

// The arguments with every report after "--resume" made an option of its own: --resume takes
// the arguments that follow it up to the next option (or the next folder).
QStringList SpreadResumeArguments(const QStringList& arguments);

// Reads the options into options; the usage error's text when they are wrong (a bad --shard,
// --save with --shard, --list with PATH arguments, a --base that is no folder).
std::optional<QString> ReadShareOptions(const QCommandLineParser& parser, bool hasPaths,
                                        ShareOptions* options);

// A list entry that the plan decides before the run, and what the run reports of it.
struct DecidedEntry {
  ListEntry Entry;  // one line, or a run of empty lines (ListEntry::Count)
  PictureResult::Outcome What = PictureResult::Outcome::Failed;
  // Why: the line's problem (each empty line of a run has its own), or that another share
  // writes the picture's output.
  QString Reason;
  QList<WrittenRecord> Earlier;  // resumed: what an earlier run wrote (and kept), each output
  QStringList Outputs;           // another share writes it: the outputs' foreseen paths
};

// The report lines of a decided entry, in order: for each line it stands for, one per output
// file of the job (outputs: the main output and the extra sizes), each passed to f with its
// output's number (0 for the main output).
void ForEachResult(const DecidedEntry& decided, int outputs,
                   const std::function<void(const PictureResult&, int output)>& f);

// The share of a run: the job to run, and the pictures decided before it (list lines that
// name no picture, pictures whose output another share writes, pictures resumed).
struct SharePlan {
  BatchJob Job;
  QList<DecidedEntry> Decided;  // in list order
  QStringList Warnings;         // of damaged reports
  int Total = 0;                // pictures in the whole list
  int Outputs = 1;              // output files of a picture: the main one and the extra sizes
};

// Plans the share of job (whose Paths are the whole list of the PATH arguments) or of the
// list file. Throws QuillomarError when the list or an earlier report cannot be read.
SharePlan PlanShare(const ShareOptions& options, BatchJob job, const JobSettings& settings);

// Tells host of the decided pictures, runs the plan's job and counts both in the outcome.
BatchOutcome RunPlan(BatchTerminalHost& host, const SharePlan& plan);
