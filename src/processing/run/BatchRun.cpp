// The run's loop and the steps of each picture; the existing-output decision and the write of
// an output are in BatchCommit.cpp.
#include "processing/run/BatchRun.h"

#include <QDir>
#include <QFileInfo>
#include <exception>

#include "imaging/PictureIO.h"
#include "processing/records/ProcessLog.h"
#include "processing/run/BatchRunner.h"
#include "processing/run/FileOperations.h"
#include "processing/work/ExtraOutputs.h"
#include "processing/work/OutputFormats.h"
#include "processing/work/PictureSteps.h"
#include "processing/work/RunSettings.h"
#include "util/FileIdentity.h"
#include "util/PathText.h"
#include "util/Progress.h"

namespace {

constexpr int kMaxDetailsLines = 200;

}  // namespace

bool BatchRunner::StartAllowed() {
  const QString typed = Host.Settings().Text(JobField::OutputFolder);
  Target.Folder = WithTrailingBackslash(typed);
  const QString* refusal = nullptr;
  QString missing;
  if (!QFileInfo(Target.Folder).isDir()) {
    // A window offers to make a missing folder given as a full path; the refusal names it.
    const bool offered = Host.OffersToCreateFolders() && !typed.trimmed().isEmpty() &&
                         !QDir::isRelativePath(typed) && !QFileInfo::exists(Target.Folder);
    if (offered && Host.AskYesNo(CreateOutputFolderQuestion(typed))) {
      if (!QDir().mkpath(Target.Folder)) missing = OutputFolderNotCreatedMessage(typed);
    } else {
      missing = NoOutputFolderMessage(typed);
    }
    if (!missing.isEmpty()) refusal = &missing;
  }
  if (!refusal && !Job.InPlace && IsSameFile(Job.SourceFolder, Target.Folder))
    // As folders, not as texts: "src/../src", "src/./", "src//", a link to it and a relative
    // path are all the source folder.
    refusal = &kSameAsSourceMessage;
  // Two outputs of every picture under one name: the second would replace the first.
  const QString collision = OutputCollisionMessage(Host.Settings());
  if (!refusal && !collision.isEmpty()) refusal = &collision;
  if (!refusal) return true;
  Host.ShowError(*refusal);
  Host.ShowOutputPage();
  return false;
}

void BatchRunner::Prepare() {
  FileTime = QDateTime::currentDateTime();
  FirstNumber = Host.Settings().Int(JobField::StartNo);
  for (const RunChoice& choice : RunChoices(Host.Settings()))
    Host.SetChoice(choice.Field, choice.Index);

  Cleanup.Arm();
  Host.SetProgress(0);
  Host.ShowProgress();
  Host.ProcessPendingEvents();

  const int formatIndex = Host.Settings().Int(JobField::OutputFormat);
  Target.FileType = OutputFileType(formatIndex);
  Target.Extension = OutputExtension(formatIndex);
  Extras = ExtraOutputsOf(Host.Settings());
  for (const ExtraOutput& extra : Extras) ExtraTargets.append(ExtraOutputTarget(Target, extra));
  for (const QString& path : Job.Paths) {
    const QString identity = FileIdentity(path);
    if (!identity.isEmpty()) SourceIdentities.insert(identity);
  }
  if (!Job.JournalFolder.isEmpty()) Journal.emplace(Job.JournalFolder, Target.Folder);
  Queue.emplace(
      Job.Paths, QueueOptions{Job.Jobs, Job.KeepCallerFree, Job.MemoryBudget, Job.Memory},
      [this](int index) { return MakeWork(index); },
      [this](QFuture<void> done) { Host.WaitWhileWorking(done); });
}

BatchOutcome BatchRunner::Run() {
  const BatchOutcome outcome = RunSteps();
  // The start number the run leaves, so that undoing the run can put back the one it began
  // with while it is still this one. The run is over: a journal that cannot take it costs
  // nothing but that.
  if (Journal && !Journal->Path().isEmpty() && Host.Settings().On(JobField::RenameChecked)) {
    const int left = Host.Settings().Int(JobField::StartNo);
    try {
      if (left != FirstNumber) Journal->StartNoLeft(left);
    } catch (const JournalError&) {
    }
  }
  return outcome;
}

BatchOutcome BatchRunner::RunSteps() {
  Started = QDateTime::currentDateTime();
  if (!StartAllowed()) return Tally.Outcome;
  Prepare();
  if (Journal) {
    // Without its journal the run could not be undone: it does not start.
    try {
      Journal->Begin(Host.Settings().On(JobField::RenameChecked) ? FirstNumber : -1,
                     Job.SavedSettingsFile);
    } catch (const JournalError& e) {
      return Stopped(0, e.Text());
    }
  }
  const int count = static_cast<int>(Job.Paths.size());
  for (int i = 0; i < count; ++i) {
    if (Host.AbortRequested()) {
      Host.ClearAbortRequest();
      return Interrupted(i);
    }
    Next next = Next::Continue;
    try {
      next = ProcessPicture(i);
    } catch (const RunStop& stop) {
      FinishOutputsLeft(PictureResult::Outcome::NotProcessed,
                        QStringLiteral("The run ended before this output."));
      Host.PictureDone();
      return Stopped(i + 1, stop.Cause);
    }
    if (next == Next::Stop) {
      FinishOutputsLeft(PictureResult::Outcome::NotProcessed,
                        QStringLiteral("The run was cancelled at this picture."));
    } else if (Tally.Lines > InHand.FirstLine) {
      // A picture that failed before its outputs were named fails every one of them.
      FinishOutputsLeft(Tally.Last.What, Tally.Last.Reason);
    }
    Host.PictureDone();
    Queue->Release(i);
    if (next == Next::Stop) return Interrupted(i + 1);
  }

  Tally.Outcome.How = BatchOutcome::End::Completed;
  // The completion question comes after the displays are hidden.
  Cleanup.HideDisplays();
  if (Host.AskYesNo(RunFinishedQuestion(Tally.FailedLines, Tally.DamagedLines, count,
                                        Tally.SkippedLines, Tally.Outcome.Written)))
    Host.OpenFolder(Target.Folder);
  Host.ShowPictureListPage();
  return Tally.Outcome;
}

BatchRunner::Next BatchRunner::ProcessPicture(int index) {
  Queue->Dispatch(index);
  const QString& path = Job.Paths[index];
  PictureResult result;
  result.Source = path;
  result.Index = ListIndexOf(Job, index);
  InHand = PictureInHand{Tally.Lines, path, result.Index};
  if (!Admitted(path, result)) return Next::Continue;
  PictureWork& work = Queue->Await(index);
  if (!Loaded(work, result)) return Next::Continue;

  // A file that keeps the source's own extension is written in the output format even when
  // that extension names another one (a PNG file named ".jpg" stays PNG); a name typed in the
  // replace question chooses its format by its extension.
  QString proposedPath;
  int number = 0;
  try {
    proposedPath = NameOutput(work, result.Index, &number);
  } catch (const JournalError&) {
    HandleError(result, ErrorProcessingLine(work.Path), std::current_exception(), true);
    return Next::Continue;
  }
  InHand.Named = true;
  InHand.MainPath = proposedPath;
  InHand.Number = number;
  InHand.SourceType = work.Out.SourceType;
  QString outputPath = proposedPath;
  result.Output = outputPath;
  const Decision decision = DecideExisting(work, result, outputPath);
  if (decision == Decision::Cancel) return Next::Stop;
  // The picture ends with the separator once one of its outputs has reached its write.
  bool committed = false;
  if (decision == Decision::Write) {
    result.Output = outputPath;
    if (Worked(work, result, true)) {
      CommitOutput(work, result, outputPath, proposedPath);
      committed = true;
    }
  }
  // Each extra size is an output of its own: its own question, its own line in the report.
  if (CommitExtras(work, result, number, &committed) == Next::Stop) return Next::Stop;
  if (committed) EndPicture(index);
  return Next::Continue;
}

BatchRunner::Next BatchRunner::CommitExtras(PictureWork& work, const PictureResult& mainResult,
                                            int number, bool* committed) {
  for (std::size_t i = 0; i < work.Extras.size(); ++i) {
    PictureWork& extra = work.Extras[i];
    PictureResult result;
    result.Source = mainResult.Source;
    result.Index = mainResult.Index;
    result.Damage = extra.Out.Damage;
    result.Frames = extra.Out.Frames.Count;
    if (extra.Out.LoadError) {
      HandleError(result, ErrorProcessingLine(extra.Path), extra.Out.LoadError, true);
      continue;
    }
    QString proposedPath;
    try {
      proposedPath = NameExtraOutput(extra, ExtraTargets[static_cast<int>(i)], number);
    } catch (const JournalError&) {
      HandleError(result, ErrorProcessingLine(extra.Path), std::current_exception(), true);
      continue;
    }
    QString outputPath = proposedPath;
    result.Output = outputPath;
    switch (DecideExisting(extra, result, outputPath)) {
      case Decision::Write:
        break;
      case Decision::Left:
        continue;
      case Decision::Cancel:
        return Next::Stop;
    }
    result.Output = outputPath;
    if (!Worked(extra, result, false)) continue;
    CommitOutput(extra, result, outputPath, proposedPath);
    *committed = true;
  }
  return Next::Continue;
}

bool BatchRunner::Admitted(const QString& path, PictureResult& result) {
  if (!QFileInfo(path).isFile()) {
    ClearFullDetails();
    Tally.FailPicture(result, ErrorReadingLine(path), MissingFileReason(path));
    return false;
  }
  if (Host.Settings().On(JobField::KeepDateTime)) FileTime = ReadFileTime(path, kCreationTime);
  ClearFullDetails();
  if (CanReadExtension(path)) return true;
  const QString extension = ExtensionOf(path).toUpper();
  Host.AddDetailsLine(ErrorReadingLine(path));
  Host.AddDetailsLine(extension + QStringLiteral(" files are not supported ..."));
  Host.AddDetailsLine(kDetailsSeparator);
  Host.RepaintDetails();
  Tally.Finish(result, PictureResult::Outcome::Failed,
               extension + QStringLiteral(" files are not supported."));
  return false;
}

bool BatchRunner::Loaded(const PictureWork& work, PictureResult& result) {
  ShowLines(work.Out.LoadLines);
  result.Damage = work.Out.Damage;
  result.Frames = work.Out.Frames.Count;
  if (work.Out.Reached == PictureWork::Stage::Unreadable) {
    Tally.Finish(result, PictureResult::Outcome::Failed, work.Out.LoadFailure);
    return false;
  }
  // Too large after the resolution change, for one: this picture fails, the run goes on.
  if (work.Out.LoadError) {
    HandleError(result, ErrorProcessingLine(work.Path), work.Out.LoadError, true);
    return false;
  }
  // A JPEG whose data goes out as it is has no pixels unless the host asked for them.
  if (!work.Out.Working.IsNull()) Host.ShowWorkingPicture(work.Out.Working);
  return true;
}

QString BatchRunner::NameOutput(const PictureWork& work, int listIndex, int* number) {
  const QString relative = RelativeSubfolder(Job.SourceFolder, work.Path);
  if (!QFileInfo(Target.Folder + relative).isDir()) MakeSubfolder(relative);
  const JobSettings settings = Host.Settings();
  const bool byIndex = !Job.ListIndices.isEmpty();
  *number = byIndex ? FirstNumber + listIndex : settings.Int(JobField::StartNo);
  const QString outputPath =
      OutputPathFor(Target, settings, Job.SourceFolder, work.Path, work.Out.SourceType, *number);
  if (!settings.On(JobField::RenameChecked)) return outputPath;
  // Numbered by index, the start number moves past this picture's number, past the numbers of
  // the pictures before it that failed or belong to other shares; at the top of its range it
  // stays there.
  Host.AdvanceStartNo();
  while (byIndex && Host.Settings().Int(JobField::StartNo) <= *number) {
    const int before = Host.Settings().Int(JobField::StartNo);
    Host.AdvanceStartNo();
    if (Host.Settings().Int(JobField::StartNo) == before) break;
  }
  return outputPath;
}

QString BatchRunner::NameExtraOutput(const PictureWork& extra, const OutputTarget& target,
                                     int number) {
  const QString relative = target.Subfolder + RelativeSubfolder(Job.SourceFolder, extra.Path);
  if (!QFileInfo(Target.Folder + relative).isDir()) MakeSubfolder(relative);
  return OutputPathFor(target, Host.Settings(), Job.SourceFolder, extra.Path, extra.Out.SourceType,
                       number);
}

void BatchRunner::MakeSubfolder(const QString& relative) {
  if (Journal) {
    // Each level is recorded before it is made, so that undo finds every folder of the run.
    QString folder = Target.Folder;
    for (const QString& level :
         QDir::fromNativeSeparators(relative).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
      folder = WithTrailingBackslash(folder + level);
      if (!QFileInfo(folder).isDir()) Journal->MakingFolder(QDir::cleanPath(folder));
    }
  }
  CreateFolderPath(Target.Folder, relative);
}

bool BatchRunner::Worked(PictureWork& work, PictureResult& result, bool show) {
  if (work.Out.Reached == PictureWork::Stage::Loaded)
    Queue->RunStep([&work] { FinishPictureWork(work); });
  ShowLines(work.Out.WorkLines);
  // JPEG XL refused a JPEG's data: its decode, done then, may have found damage.
  if (!work.Out.Damage.isEmpty()) result.Damage = work.Out.Damage;
  if (work.Out.WorkError) {
    HandleError(result, ErrorProcessingLine(work.Path), work.Out.WorkError, true);
    return false;
  }
  if (show && work.Out.ColorsChanged) Host.ShowWorkingPicture(work.Out.Working);
  return true;
}

void BatchRunner::EndPicture(int index) {
  Host.AddDetailsLine(kDetailsSeparator);
  Host.RepaintDetails();
  Host.ProcessPendingEvents();
  Host.SetProgress(ProgressPercent(index, static_cast<int>(Job.Paths.size())));
}

void BatchRunner::FinishOutputsLeft(PictureResult::Outcome what, const QString& reason) {
  for (int output = Tally.Lines - InHand.FirstLine; output < OutputCount(); ++output) {
    PictureResult result;
    result.Source = InHand.Source;
    result.Index = InHand.ListIndex;
    if (InHand.Named)
      result.Output =
          output == 0 ? InHand.MainPath
                      : OutputPathFor(ExtraTargets[output - 1], Host.Settings(), Job.SourceFolder,
                                      InHand.Source, InHand.SourceType, InHand.Number);
    Tally.Finish(result, what, reason);
  }
}

BatchOutcome BatchRunner::Interrupted(int firstNotProcessed) {
  Tally.NotProcessedFrom(Job, firstNotProcessed, OutputCount());
  Tally.Outcome.How = BatchOutcome::End::Interrupted;
  return Tally.Outcome;
}

BatchOutcome BatchRunner::Stopped(int firstNotProcessed, const QString& cause) {
  Queue->Cancel();
  Tally.NotProcessedFrom(Job, firstNotProcessed, OutputCount());
  Tally.Outcome.How = BatchOutcome::End::Stopped;
  Tally.Outcome.StopReason = RunStoppedMessage(cause);
  Cleanup.HideDisplays();
  Host.ShowError(Tally.Outcome.StopReason);
  return Tally.Outcome;
}

void BatchRunner::ShowLines(const QList<DetailsLine>& lines) {
  for (const DetailsLine& line : lines) {
    Host.AddDetailsLine(line.Text);
    if (line.Repaint) Host.RepaintDetails();
  }
}

void BatchRunner::ClearFullDetails() {
  if (Host.DetailsLineCount() > kMaxDetailsLines) Host.ClearDetails();
}

PictureWork BatchRunner::MakeWork(int index) {
  const JobSettings settings = Host.Settings();
  PictureWork work = MakePictureWork(Job.Paths[index], settings, Target);
  work.ProposedPathFor = ProposedPathFunction(Target, work.Path, work.Settings);
  work.ReplaceAllChosen = &ReplaceAllChosen;
  work.InPlace = Job.InPlace;
  const auto focal = Job.FocalPoints.constFind(work.Path);
  if (focal != Job.FocalPoints.cend()) work.FocalPoint = *focal;
  work.ShowsPicture = Job.ShowsPictures;
  for (int i = 0; i < Extras.size(); ++i) {
    PictureWork extra =
        MakePictureWork(work.Path, ExtraOutputSettings(settings, Extras[i]), ExtraTargets[i]);
    extra.ProposedPathFor = ProposedPathFunction(ExtraTargets[i], extra.Path, extra.Settings);
    extra.ReplaceAllChosen = &ReplaceAllChosen;
    extra.InPlace = Job.InPlace;
    extra.NeverEnlarge = true;
    extra.FocalPoint = work.FocalPoint;
    work.Extras.push_back(std::move(extra));
  }
  return work;
}

std::function<QString(int)> BatchRunner::ProposedPathFunction(const OutputTarget& target,
                                                              const QString& path,
                                                              const JobSettings& settings) const {
  if (settings.On(JobField::RenameChecked)) return {};
  return [target, settings, sourceFolder = Job.SourceFolder, path](int sourceType) {
    return OutputPathFor(target, settings, sourceFolder, path, sourceType,
                         settings.Int(JobField::StartNo));
  };
}

BatchOutcome RunBatch(BatchHost& host, const BatchJob& job) {
  // The log's records of the run are appended picture by picture and reach the disk together
  // when the run ends, however it ends.
  struct SettleLog {
    ProcessLog* Log;
    ~SettleLog() {
      if (!Log) return;
      try {
        Log->Settle();
      } catch (...) {
        // A log that cannot be written does not fail the run.
      }
    }
  } settle{job.Log};
  BatchRunner runner(host, job);
  return runner.Run();
}
