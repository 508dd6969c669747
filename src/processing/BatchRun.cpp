#include "processing/BatchRun.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QSet>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "imaging/PictureError.h"
#include "imaging/PictureIO.h"
#include "imaging/Resample.h"
#include "imaging/ResampleKernels.h"
#include "processing/BatchHost.h"
#include "processing/DetailsLines.h"
#include "processing/FileOperations.h"
#include "processing/OutputFormats.h"
#include "processing/OutputNaming.h"
#include "processing/PictureSteps.h"
#include "processing/PictureWork.h"
#include "processing/ProcessLog.h"
#include "transforms/RenameTemplate.h"
#include "util/Errors.h"
#include "util/FileIdentity.h"
#include "util/FileWrite.h"
#include "util/MemoryTuning.h"
#include "util/PathText.h"
#include "util/Progress.h"

const QString kNoOutputFolderMessage =
    QStringLiteral("The output folder donot exists, Please create it firstly.");
const QString kSameAsSourceMessage =
    QStringLiteral("Please choose another folder to be different from source folder.");
// The completion question's two sentences; what went wrong in a run stands between them.
static const QString kRunFinishedLine =
    QStringLiteral("Congratulates, the batch process has finished!\r\n");
static const QString kOpenFolderLine = QStringLiteral("Would you like to open output folder? ");
const QString kRunFinishedQuestion = kRunFinishedLine + kOpenFolderLine;

QString RunFinishedQuestion(const QStringList& failed, const QStringList& damaged,
                            int pictureCount) {
  if (failed.isEmpty() && damaged.isEmpty()) return kRunFinishedQuestion;
  constexpr int kListed = 10;
  QString text = kRunFinishedLine;
  int room = kListed;
  const auto list = [&](const QStringList& lines) {
    for (const QString& line : lines.mid(0, room)) text += line + QStringLiteral("\r\n");
    if (lines.size() > room)
      text += QStringLiteral("... and %1 more.\r\n").arg(lines.size() - room);
    room = std::max(0, room - int(lines.size()));
  };
  if (!failed.isEmpty()) {
    text += QStringLiteral("%1 of %2 pictures could not be processed:\r\n")
                .arg(failed.size())
                .arg(pictureCount);
    list(failed);
  }
  if (!damaged.isEmpty()) {
    text += damaged.size() == 1
                ? QStringLiteral(
                      "1 picture was written from a damaged file, as far as it could "
                      "be read:\r\n")
                : QStringLiteral(
                      "%1 pictures were written from damaged files, as far as they "
                      "could be read:\r\n")
                      .arg(damaged.size());
    list(damaged);
  }
  return text + kOpenFolderLine;
}

QString RunStoppedMessage(const QString& cause) {
  return cause + QStringLiteral("\nThe batch process has been stopped.");
}

QString RenamedOutputPath(const QString& existingPath, const QString& typed) {
  const QString name = typed.trimmed();
  if (name.isEmpty()) return {};
  return FolderOf(existingPath) + SafeFileName(name);
}

qint64 DefaultMemoryBudget() {
  constexpr qint64 kMinimum = qint64(256) << 20;
  return std::max(kMinimum, PhysicalMemoryBytes() / 4);
}

namespace {

constexpr int kMaxDetailsLines = 200;

// Why a listed path that is not an existing file cannot be read: a name that a folder scan
// could not represent (bytes that are not valid in the system's encoding; the name cannot be
// handed back to the system), or the system's own reason.
QString MissingFileReason(const QString& path) {
  if (path.contains(QChar::ReplacementCharacter) && !QFileInfo::exists(path))
    return QStringLiteral("Cannot open %1: the file name is not valid in the system's encoding.")
        .arg(path);
  if (QFileInfo(path).isDir()) return QStringLiteral("Cannot open %1: it is a folder.").arg(path);
  QFile file(path);
  if (file.open(QIODevice::ReadOnly))
    return QStringLiteral("Cannot open %1: it is not a file.").arg(path);
  return QStringLiteral("Cannot open %1: %2").arg(path, file.errorString());
}

// Why a picture is left unwritten once Skip All has been answered.
QString SkipAllReason(const QString& outputPath) {
  return QStringLiteral(
             "The output file %1 exists; existing files are skipped without asking "
             "(Skip All).")
      .arg(outputPath);
}

// Hides the run's displays however the run ends, once the run has shown them.
class EndCleanup {
 public:
  explicit EndCleanup(BatchHost& host) : Host(host) {}
  ~EndCleanup() {
    try {
      Run();
    } catch (...) {
    }
  }
  void Arm() { Armed = true; }
  void Run() {
    if (!Armed) return;
    Armed = false;
    Host.HideReplace();
    Host.SetProgress(0);
    Host.HideProgress();
  }

 private:
  BatchHost& Host;
  bool Armed = false;
};

// Ends a run: an error that every further picture would meet, with its cause.
struct RunStop {
  QString Cause;
};

// One run: the coordinating loop over the list, in list order. The picture work of each
// picture (PictureWork.h) may be done ahead on worker threads; everything that commits (the
// details lines, names, the counter, questions, writing, file times, progress and the log)
// happens here, in list order, so that a run says and writes the same whatever the number of
// pictures worked on at once.
class BatchRunner {
 public:
  BatchRunner(BatchHost& host, const BatchJob& job) : Host(host), Job(job), Cleanup(host) {}
  ~BatchRunner();

  BatchOutcome Run();

 private:
  enum class Next { Continue, Stop };
  enum class Confirmed { Write, Skip, SkipAll, KeepRunFile, Cancel };

  // The picture work of one list entry and the signal of its end.
  struct Slot {
    PictureWork Work;
    QPromise<void> Finished;
    QFuture<void> Done;
    qint64 Estimate = 0;   // decoded bytes counted against the memory budget
    bool Counted = false;  // handed to a worker and counted in InFlight
  };

  bool StartAllowed();
  Next ProcessPicture(int index);
  // Steps before the picture is read: the file time, the details box, the readable extension.
  bool Readable(const QString& path);
  // Empties the details box when it holds more than its limit, before a picture's lines.
  void ClearFullDetails();
  // A work order for the entry, with the options as they are now.
  std::shared_ptr<Slot> NewSlot(int index);
  // Hands the entries from the next undispatched one up to index + the window to the workers,
  // as far as the memory budget allows.
  void DispatchAhead(int index);
  // Drops the committed entry's work and its share of the memory budget.
  void ReleaseSlot(int index);
  // The entry's work, waited for or done now; at least loaded unless the file is unreadable.
  PictureWork& WorkFor(int index);
  // Runs a step of the commit that takes time (reading, resizing, encoding, writing): on a
  // worker while the host waits when the calling thread is to stay free, here otherwise. An
  // exception of the step is thrown here.
  void AwayFromCaller(const std::function<void()>& step);
  void ShowLines(const QList<DetailsLine>& lines);
  // The output path that OutputPathFor proposes for an entry, as a worker may know it ahead:
  // empty when renaming (the counter is known only at the commit).
  std::function<QString(int)> ProposedPathFunction(const QString& path,
                                                   const JobSettings& settings);
  // The sub-folder, the new name, the counter, the extension and its case.
  QString OutputPathFor(const QString& path, const QString& relative, int sourceType);
  // Asks about an existing output file; may change outputPath (Rename).
  Confirmed ConfirmReplace(const QString& path, const Picture& picture, ExistingFile existing,
                           QString* outputPath);
  // Leaves a picture unwritten with a details line saying why, its reason in the result.
  void SkipWithLine(PictureResult& result, const QString& reason);
  // Writes the picture: the worker's bytes when the path is the one proposed, otherwise
  // encoded here for the path. False when the picture failed.
  bool Write(const PictureWork& work, PictureResult& result, const QString& outputPath,
             const QString& proposedPath);

  // Counts the picture's outcome and tells the host.
  void Finish(PictureResult& result, PictureResult::Outcome what, const QString& reason = {});
  // A picture that failed before its write: its headline, the reason and the separator.
  void FailPicture(PictureResult& result, const QString& headline, const QString& reason);
  // An error of a picture's steps: the headline and the error's text (and the separator when
  // asked), the picture failed; throws RunStop when every further picture would meet it too.
  void HandleError(PictureResult& result, const QString& headline, const std::exception_ptr& error,
                   bool separator);
  // The cause that ends the run when error would meet every further picture; empty when it
  // belongs to this picture alone.
  QString RunWideCause(const std::exception& error) const;
  // Counts and reports the pictures from index on as not processed.
  void NotProcessedFrom(int index);
  BatchOutcome Interrupted(int firstNotProcessed);
  BatchOutcome Stopped(int firstNotProcessed, const QString& cause);

  BatchHost& Host;
  const BatchJob& Job;
  EndCleanup Cleanup;
  BatchOutcome Outcome;
  // "NAME: why" of the pictures that failed, and of those written from damaged files, for the
  // completion question.
  QStringList FailedLines, DamagedLines;
  QString OutputFolder;
  QString OutputExtension0;
  int TargetType = 0;
  std::atomic<bool> ReplaceAllChosen{false};
  bool SkipAllChosen = false;  // every further existing output is skipped unasked
  QDateTime FileTime;
  QSet<QString> SourceIdentities;   // FileIdentity of every picture of the list
  QSet<QString> WrittenIdentities;  // FileIdentity of every file this run has written
  // The run's start, and the folders it has written to: each is cleaned once of the temporary
  // files that a killed run left there.
  QDateTime Started;
  QSet<QString> CleanedFolders;

  int Jobs = 1;
  bool UseWorkers = false;  // the picture work runs on the pool, not on the calling thread
  int Window = 0;           // entries worked on ahead of the one being committed, itself included
  int NextToDispatch = 0;
  qint64 MemoryBudget = 0;
  int InFlight = 0;          // entries handed to the workers and not yet committed
  qint64 InFlightBytes = 0;  // their decoded size
  std::atomic<bool> Cancelled{false};
  // By list index; empty once committed. A worker holds its own reference, so a slot outlives
  // both the worker's last step and the commit, whichever ends last.
  std::vector<std::shared_ptr<Slot>> Slots;
  QThreadPool Pool;
};

BatchRunner::~BatchRunner() {
  // The workers stop at their next step; their slots live until they have.
  Cancelled = true;
  Pool.waitForDone();
}

bool BatchRunner::StartAllowed() {
  OutputFolder = WithTrailingBackslash(Host.Settings().Text(JobField::OutputFolder));
  const QString* refusal = nullptr;
  if (!QFileInfo(OutputFolder).isDir())
    refusal = &kNoOutputFolderMessage;
  else if (!Job.InPlace && IsSameFile(Job.SourceFolder, OutputFolder))
    // As folders, not as texts: "src/../src", "src/./", "src//", a link to it and a relative
    // path are all the source folder.
    refusal = &kSameAsSourceMessage;
  if (!refusal) return true;
  Host.ShowError(*refusal);
  Host.ShowOutputPage();
  return false;
}

BatchOutcome BatchRunner::Run() {
  Started = QDateTime::currentDateTime();
  if (!StartAllowed()) return Outcome;

  FileTime = QDateTime::currentDateTime();
  const int count = static_cast<int>(Job.Paths.size());
  if (Host.Settings().Int(JobField::Filter) == kNoChoice)
    Host.SetChoice(JobField::Filter, ResampleFilter::None);

  Cleanup.Arm();
  Host.SetProgress(0);
  Host.ShowProgress();
  Host.ProcessPendingEvents();

  const int formatIndex = Host.Settings().Int(JobField::OutputFormat);
  OutputExtension0 = OutputExtension(formatIndex);
  TargetType = OutputFileType(formatIndex);
  for (const QString& path : Job.Paths) {
    const QString identity = FileIdentity(path);
    if (!identity.isEmpty()) SourceIdentities.insert(identity);
  }

  Jobs = Job.Jobs > 0 ? Job.Jobs : std::max(1, QThread::idealThreadCount());
  MemoryBudget = Job.MemoryBudget > 0 ? Job.MemoryBudget : DefaultMemoryBudget();
  Slots.resize(static_cast<std::size_t>(count));
  UseWorkers = Jobs > 1 || Job.KeepCallerFree;
  if (UseWorkers) {
    // One more than the workers, so that a worker never waits for the commit of the picture
    // before; the finished pictures waiting for their turn stay few.
    Window = Jobs + 1;
    Pool.setMaxThreadCount(Jobs);
  }

  for (int i = 0; i < count; ++i) {
    if (Host.AbortRequested()) {
      Host.ClearAbortRequest();
      return Interrupted(i);
    }
    Next next = Next::Continue;
    try {
      next = ProcessPicture(i);
    } catch (const RunStop& stop) {
      return Stopped(i + 1, stop.Cause);
    }
    ReleaseSlot(i);
    if (next == Next::Stop) return Interrupted(i + 1);
  }

  Outcome.How = BatchOutcome::End::Completed;
  // The completion question comes after the displays are hidden.
  Cleanup.Run();
  if (Host.AskYesNo(RunFinishedQuestion(FailedLines, DamagedLines, count)))
    Host.OpenFolder(OutputFolder);
  Host.ShowPictureListPage();
  return Outcome;
}

void BatchRunner::NotProcessedFrom(int index) {
  for (int i = index; i < static_cast<int>(Job.Paths.size()); ++i) {
    PictureResult result;
    result.Source = Job.Paths[i];
    Finish(result, PictureResult::Outcome::NotProcessed,
           QStringLiteral("The run ended before this picture."));
  }
}

BatchOutcome BatchRunner::Interrupted(int firstNotProcessed) {
  NotProcessedFrom(firstNotProcessed);
  Outcome.How = BatchOutcome::End::Interrupted;
  return Outcome;
}

BatchOutcome BatchRunner::Stopped(int firstNotProcessed, const QString& cause) {
  Cancelled = true;
  NotProcessedFrom(firstNotProcessed);
  Outcome.How = BatchOutcome::End::Stopped;
  Outcome.StopReason = RunStoppedMessage(cause);
  Cleanup.Run();
  Host.ShowError(Outcome.StopReason);
  return Outcome;
}

void BatchRunner::Finish(PictureResult& result, PictureResult::Outcome what,
                         const QString& reason) {
  result.What = what;
  result.Reason = reason;
  const QString name = QFileInfo(result.Source).fileName();
  switch (what) {
    case PictureResult::Outcome::Written:
      ++Outcome.Written;
      if (!result.Damage.isEmpty()) {
        ++Outcome.Damaged;
        DamagedLines.append(name + QStringLiteral(": ") + result.Damage.simplified());
      }
      break;
    case PictureResult::Outcome::Skipped:
      ++Outcome.Skipped;
      break;
    case PictureResult::Outcome::Failed:
      ++Outcome.Failed;
      // One line each: a library's message may end in a line break of its own.
      FailedLines.append(name + QStringLiteral(": ") + reason.simplified());
      break;
    case PictureResult::Outcome::NotProcessed:
      ++Outcome.NotProcessed;
      break;
  }
  Host.PictureFinished(result);
}

void BatchRunner::SkipWithLine(PictureResult& result, const QString& reason) {
  Host.AddDetailsLine(QStringLiteral("Skipped: ") + reason);
  Host.AddDetailsLine(kDetailsSeparator);
  Host.RepaintDetails();
  Finish(result, PictureResult::Outcome::Skipped, reason);
}

void BatchRunner::FailPicture(PictureResult& result, const QString& headline,
                              const QString& reason) {
  Host.AddDetailsLine(headline);
  Host.AddDetailsLine(reason);
  Host.AddDetailsLine(kDetailsSeparator);
  Host.RepaintDetails();
  Finish(result, PictureResult::Outcome::Failed, reason);
}

QString BatchRunner::RunWideCause(const std::exception& error) const {
  if (dynamic_cast<const JobError*>(&error)) return ErrorText(error);
  const auto* write = dynamic_cast<const FileWriteError*>(&error);
  if (!write) return {};
  switch (write->SystemError()) {
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
    case EROFS:
      return write->Text();
    default:
      break;
  }
  // A file that cannot be created may be this picture's own trouble (a name too long), or the
  // destination's: gone, or no longer writable.
  if (!QFileInfo(OutputFolder).isDir())
    return QStringLiteral("The output folder %1 no longer exists.").arg(OutputFolder);
  if (!CanWriteInFolder(OutputFolder))
    return QStringLiteral("The output folder %1 cannot be written to.").arg(OutputFolder);
  return {};
}

void BatchRunner::HandleError(PictureResult& result, const QString& headline,
                              const std::exception_ptr& error, bool separator) {
  QString reason;
  QString cause;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    reason = ErrorText(e);
    cause = RunWideCause(e);
  }
  Host.AddDetailsLine(headline);
  Host.AddDetailsLine(reason);
  if (separator || !cause.isEmpty()) {
    Host.AddDetailsLine(kDetailsSeparator);
    Host.RepaintDetails();
  }
  Finish(result, PictureResult::Outcome::Failed, reason);
  if (!cause.isEmpty()) throw RunStop{cause};
}

std::shared_ptr<BatchRunner::Slot> BatchRunner::NewSlot(int index) {
  auto slot = std::make_shared<Slot>();
  PictureWork& work = slot->Work;
  work.Path = Job.Paths[index];
  work.Settings = Host.Settings();
  work.TargetType = TargetType;
  work.OutputExtension = OutputExtension0;
  work.ProposedPathFor = ProposedPathFunction(work.Path, work.Settings);
  work.ReplaceAllChosen = &ReplaceAllChosen;
  work.InPlace = Job.InPlace;
  work.Cancelled = &Cancelled;
  slot->Done = slot->Finished.future();
  slot->Finished.start();
  return slot;
}

void BatchRunner::DispatchAhead(int index) {
  const int end = std::min(static_cast<int>(Job.Paths.size()), index + Window);
  for (; NextToDispatch < end; ++NextToDispatch) {
    const QString& path = Job.Paths[NextToDispatch];
    // Entries that the commit turns away without reading need no work.
    if (!QFileInfo(path).isFile() || !CanReadExtension(path)) continue;
    std::shared_ptr<Slot> s = NewSlot(NextToDispatch);
    s->Estimate = DecodedSizeEstimate(path, s->Work.Settings);
    // Held back while the pictures in work would pass the budget, and tried again after the
    // next commit. With nothing in work a picture goes ahead whatever its size: the run never
    // waits for nothing.
    if (InFlight > 0 && InFlightBytes + s->Estimate > MemoryBudget) return;
    s->Counted = true;
    ++InFlight;
    InFlightBytes += s->Estimate;
    Slots[static_cast<std::size_t>(NextToDispatch)] = s;
    Pool.start([s, sideBySide = Jobs > 1] {
      // Pictures worked on side by side resample each on its own thread.
      if (sideBySide) SetResampleThreadsForThisThread(1);
      DoPictureWork(s->Work);
      s->Finished.finish();
    });
  }
}

void BatchRunner::ReleaseSlot(int index) {
  std::shared_ptr<Slot>& slot = Slots[static_cast<std::size_t>(index)];
  if (slot && slot->Counted) {
    --InFlight;
    InFlightBytes -= slot->Estimate;
  }
  slot.reset();
}

void BatchRunner::AwayFromCaller(const std::function<void()>& step) {
  if (!UseWorkers) {
    step();
    return;
  }
  // Shared with the worker: it still touches the promise after the wait has seen it finish.
  struct Away {
    QPromise<void> Promise;
    std::exception_ptr Error;
  };
  const auto away = std::make_shared<Away>();
  QFuture<void> done = away->Promise.future();
  away->Promise.start();
  // Ahead of the pictures queued for a worker: the commit waits for this one.
  Pool.start(
      [away, &step, sideBySide = Jobs > 1] {
        if (sideBySide) SetResampleThreadsForThisThread(1);
        try {
          step();
        } catch (...) {
          away->Error = std::current_exception();
        }
        away->Promise.finish();
      },
      1);
  Host.WaitWhileWorking(done);
  done.waitForFinished();
  if (away->Error) std::rethrow_exception(away->Error);
}

PictureWork& BatchRunner::WorkFor(int index) {
  std::shared_ptr<Slot>& slot = Slots[static_cast<std::size_t>(index)];
  if (slot) {
    Host.WaitWhileWorking(slot->Done);
    slot->Done.waitForFinished();
  } else {
    slot = NewSlot(index);
    PictureWork& work = slot->Work;
    AwayFromCaller([&work] { DoPictureWork(work); });
  }
  PictureWork& work = slot->Work;
  // Work dropped on the way (cancelled, or short of memory on the worker) is done again now.
  if (work.Out.Reached == PictureWork::Stage::NotStarted)
    AwayFromCaller([&work] { LoadPictureWork(work); });
  return work;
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

BatchRunner::Next BatchRunner::ProcessPicture(int index) {
  if (UseWorkers) DispatchAhead(index);
  const QString& path = Job.Paths[index];
  PictureResult result;
  result.Source = path;
  if (!QFileInfo(path).isFile()) {
    ClearFullDetails();
    FailPicture(result, ErrorReadingLine(path), MissingFileReason(path));
    return Next::Continue;
  }
  if (!Readable(path)) {
    Finish(result, PictureResult::Outcome::Failed,
           ExtensionOf(path).toUpper() + QStringLiteral(" files are not supported."));
    return Next::Continue;
  }
  PictureWork& work = WorkFor(index);
  ShowLines(work.Out.LoadLines);
  result.Damage = work.Out.Damage;
  if (work.Out.Reached == PictureWork::Stage::Unreadable) {
    Finish(result, PictureResult::Outcome::Failed, work.Out.LoadFailure);
    return Next::Continue;
  }
  // Too large after the resolution change, for one: this picture fails, the run goes on.
  if (work.Out.LoadError) {
    HandleError(result, ErrorProcessingLine(path), work.Out.LoadError, true);
    return Next::Continue;
  }
  Host.ShowWorkingPicture(work.Out.Working);
  const int sourceType = work.Out.SourceType;

  const QString relative = RelativeSubfolder(Job.SourceFolder, path);
  if (!QFileInfo(OutputFolder + relative).isDir()) CreateFolderPath(OutputFolder, relative);
  QString outputPath = OutputPathFor(path, relative, sourceType);
  result.Output = outputPath;
  // A file that keeps the source's own extension is written in the output format even when
  // that extension names another one (a PNG file named ".jpg" stays PNG); a name typed in the
  // replace question chooses its format by its extension.
  const QString proposedPath = outputPath;
  if (QFileInfo(outputPath).isFile()) {
    // A file of this run, a picture it reads or a file it wrote for an earlier picture, is
    // never replaced on a blanket answer: its question is asked even after Replace All.
    // Editing in place replaces a picture's own source unasked, but never what the run wrote.
    const QString identity = FileIdentity(outputPath);
    const bool ownSource = IsSameFile(outputPath, path);
    ExistingFile existing = ExistingFile::Other;
    if (WrittenIdentities.contains(identity))
      existing = ExistingFile::WrittenByRun;
    else if (ownSource || SourceIdentities.contains(identity))
      existing = ExistingFile::SourcePicture;
    const bool ask = existing == ExistingFile::Other
                         ? !ReplaceAllChosen
                         : !(existing == ExistingFile::SourcePicture && ownSource && Job.InPlace);
    if (ask && SkipAllChosen) {
      SkipWithLine(result, SkipAllReason(outputPath));
      return Next::Continue;
    }
    if (ask) {
      // The question shows the picture as read and prepared; a worker that went on without
      // expecting the question has moved past that, so it is read again for the question.
      Picture asRead;
      const Picture* shown = &work.Out.Working;
      if (work.Out.Reached == PictureWork::Stage::Finished) {
        try {
          AwayFromCaller([&] {
            asRead = ReadWorkingPicture(path, work.Settings, nullptr);
            PrepareWorkingPicture(asRead, work.Settings);
          });
          shown = &asRead;
        } catch (const std::exception&) {
          // Gone or changed since: the question shows the picture in hand.
        }
      }
      switch (ConfirmReplace(path, *shown, existing, &outputPath)) {
        case Confirmed::Write:
          break;
        case Confirmed::Skip:
          Finish(result, PictureResult::Outcome::Skipped,
                 QStringLiteral("The output file %1 exists.").arg(outputPath));
          return Next::Continue;
        case Confirmed::SkipAll:
          SkipWithLine(result, SkipAllReason(outputPath));
          return Next::Continue;
        case Confirmed::KeepRunFile: {
          QString reason;
          if (existing == ExistingFile::WrittenByRun) {
            reason = QStringLiteral(
                         "%1 was written by this run for another picture, which Replace All "
                         "does not replace.")
                         .arg(outputPath);
            result.OutputWrittenByRun = true;
          } else {
            reason = ownSource ? QStringLiteral(
                                     "%1 is the source file itself, which Replace All does not "
                                     "replace.")
                                     .arg(outputPath)
                               : QStringLiteral(
                                     "%1 is another picture of this run, which Replace All does "
                                     "not replace.")
                                     .arg(outputPath);
            result.OutputIsSource = true;
          }
          SkipWithLine(result, reason);
          return Next::Continue;
        }
        case Confirmed::Cancel:
          Finish(result, PictureResult::Outcome::NotProcessed,
                 QStringLiteral("The run was cancelled at this picture."));
          return Next::Stop;
      }
      result.Output = outputPath;
    }
  }

  if (work.Out.Reached == PictureWork::Stage::Loaded)
    AwayFromCaller([&work] { FinishPictureWork(work); });
  ShowLines(work.Out.WorkLines);
  if (work.Out.WorkError) {
    HandleError(result, ErrorProcessingLine(path), work.Out.WorkError, true);
    return Next::Continue;
  }
  if (work.Out.ColorsChanged) Host.ShowWorkingPicture(work.Out.Working);
  Write(work, result, outputPath, proposedPath);

  Host.AddDetailsLine(kDetailsSeparator);
  Host.RepaintDetails();
  Host.ProcessPendingEvents();
  Host.SetProgress(ProgressPercent(index, static_cast<int>(Job.Paths.size())));
  return Next::Continue;
}

bool BatchRunner::Readable(const QString& path) {
  if (Host.Settings().On(JobField::KeepDateTime)) FileTime = ReadFileTime(path, kCreationTime);
  ClearFullDetails();
  if (CanReadExtension(path)) return true;
  Host.AddDetailsLine(ErrorReadingLine(path));
  Host.AddDetailsLine(ExtensionOf(path).toUpper() + QStringLiteral(" files are not supported ..."));
  Host.AddDetailsLine(kDetailsSeparator);
  Host.RepaintDetails();
  return false;
}

std::function<QString(int)> BatchRunner::ProposedPathFunction(const QString& path,
                                                              const JobSettings& settings) {
  if (settings.On(JobField::RenameChecked)) return {};
  const QString folder = OutputFolder + RelativeSubfolder(Job.SourceFolder, path);
  return [folder, path, target = TargetType, extension = OutputExtension0,
          changeCase = settings.Int(JobField::ChangeCase)](int sourceType) {
    return folder +
           OutputFileName(FileNameOf(path), path, sourceType, target, extension, changeCase);
  };
}

QString BatchRunner::OutputPathFor(const QString& path, const QString& relative, int sourceType) {
  QString name = FileNameOf(path);
  const JobSettings settings = Host.Settings();
  if (settings.On(JobField::RenameChecked)) {
    name = MakeNewName(settings.Text(JobField::RnMask), name, settings.Int(JobField::StartNo));
    Host.AdvanceStartNo();
  }
  return OutputFolder + relative +
         OutputFileName(name, path, sourceType, TargetType, OutputExtension0,
                        settings.Int(JobField::ChangeCase));
}

BatchRunner::Confirmed BatchRunner::ConfirmReplace(const QString& path, const Picture& picture,
                                                   ExistingFile existing, QString* outputPath) {
  ReplaceQuestion question{*outputPath, &picture, path, FileNameOf(*outputPath)};
  question.Existing = existing;
  const ReplaceAnswer answer = Host.AskReplace(question);
  switch (answer.Choice) {
    case ReplaceChoice::Replace:
      return Confirmed::Write;
    case ReplaceChoice::ReplaceAll:
      // A blanket answer: it replaces the files that follow, never a file of the run.
      ReplaceAllChosen = true;
      return existing == ExistingFile::Other ? Confirmed::Write : Confirmed::KeepRunFile;
    case ReplaceChoice::SkipAll:
      // The later answer holds: no existing file is replaced unasked after it.
      SkipAllChosen = true;
      ReplaceAllChosen = false;
      return Confirmed::SkipAll;
    case ReplaceChoice::Cancel:
      return Confirmed::Cancel;
    case ReplaceChoice::Rename: {
      // The typed name is used as typed (extension included) but cannot leave the folder; a
      // cleared name names no file, so the picture is skipped.
      const QString renamed = RenamedOutputPath(*outputPath, answer.NewName);
      if (renamed.isEmpty()) return Confirmed::Skip;
      *outputPath = renamed;
      return Confirmed::Write;
    }
    case ReplaceChoice::Skip:
      break;
  }
  return Confirmed::Skip;
}

bool BatchRunner::Write(const PictureWork& work, PictureResult& result, const QString& outputPath,
                        const QString& proposedPath) {
  Host.AddDetailsLine(QStringLiteral("Writing ") + outputPath + QStringLiteral(" ..."));
  const QString folder = FolderOf(outputPath);
  if (!CleanedFolders.contains(folder)) {
    CleanedFolders.insert(folder);
    RemoveLeftoverTemporaries(folder, Started);
  }
  // Through a temporary file beside the target: a failed write leaves an existing file as it
  // was. An encoding that failed on the worker is done again here, for the error text of this
  // path.
  try {
    AwayFromCaller([&] {
      if (outputPath == proposedPath && !work.Out.Encoded.isEmpty())
        WriteEncodedPicture(work.Out.Encoded, outputPath);
      else
        WriteOutputPicture(work.Out.Working, outputPath,
                           outputPath == proposedPath ? work.EncoderFileType() : 0);
    });
  } catch (const std::exception&) {
    HandleError(result, kErrorWritingLine, std::current_exception(), false);
    return false;
  }
  const QFileInfo written(outputPath);
  if (!written.isFile()) {
    const QString reason =
        QStringLiteral("Cannot write %1: the file is not there after writing.").arg(outputPath);
    Host.AddDetailsLine(kErrorWritingLine);
    Host.AddDetailsLine(reason);
    Finish(result, PictureResult::Outcome::Failed, reason);
    return false;
  }
  if (Host.Settings().On(JobField::KeepDateTime)) {
    WriteFileTime(outputPath, kCreationTime, FileTime);
    WriteFileTime(outputPath, kLastWriteTime, FileTime);
  }
  // Never written over on a blanket answer or in place by a later picture of the run.
  const QString identity = FileIdentity(outputPath);
  if (!identity.isEmpty()) WrittenIdentities.insert(identity);
  Host.AddDetailsLine(QStringLiteral("File written sucessfully ..."));
  result.Bytes = written.size();
  Finish(result, PictureResult::Outcome::Written);
  if (Job.Log) {
    try {
      Job.Log->Add(LogTimeText(), QStringLiteral("Process"), outputPath);
    } catch (...) {
      // A log that cannot be written does not stop the run.
    }
  }
  return true;
}

}  // namespace

BatchOutcome RunBatch(BatchHost& host, const BatchJob& job) {
  BatchRunner runner(host, job);
  return runner.Run();
}
