// The commit of one output: what to do when its file exists (the replace question, Replace
// All and Skip All, the files of the run that no blanket answer replaces), and its write, file
// times, details lines and log record; and the errors that fail a picture or stop the run.
#include <QFileInfo>
#include <cerrno>
#include <exception>
#include <optional>

#include "imaging/PictureError.h"
#include "processing/records/ProcessLog.h"
#include "processing/run/BatchRunner.h"
#include "processing/run/FileOperations.h"
#include "processing/run/RunMessages.h"
#include "processing/work/PictureSteps.h"
#include "util/Errors.h"
#include "util/FileIdentity.h"
#include "util/FileWrite.h"
#include "util/PathText.h"
#include "util/Trash.h"

namespace {

// Writes encoded bytes to path with WriteFileReplacing: an existing file is replaced only by a
// complete one. Throws PictureError for no bytes at all, FileWriteError when the file cannot
// be written. beforeRename is WriteFileReplacing's: called before the file takes its name.
void WriteEncodedPicture(const QByteArray& bytes, const QString& path,
                         const BeforeRename& beforeRename) {
  if (bytes.isEmpty())
    throw PictureError(QStringLiteral("Cannot write %1: nothing was written.").arg(path));
  WriteFileReplacing(path, bytes, beforeRename);
}

// What an existing output file is to the run: a file it has written (WrittenByRun), the
// picture's own source or another picture of the list (SourcePicture), or neither, by the
// FileIdentity of each.
ExistingFile KindOfExisting(const QString& outputPath, bool ownSource,
                            const QSet<QString>& sourceIdentities,
                            const QSet<QString>& writtenIdentities) {
  const QString identity = FileIdentity(outputPath);
  if (writtenIdentities.contains(identity)) return ExistingFile::WrittenByRun;
  if (ownSource || sourceIdentities.contains(identity)) return ExistingFile::SourcePicture;
  return ExistingFile::Other;
}

}  // namespace

BatchRunner::Decision BatchRunner::DecideExisting(const PictureWork& work, PictureResult& result,
                                                  QString& outputPath) {
  if (!QFileInfo(outputPath).isFile()) return Decision::Write;
  // A file of this run, a picture it reads or a file it wrote for an earlier picture, is never
  // replaced on a blanket answer: its question is asked even after Replace All. Editing in
  // place replaces a picture's own source unasked, but never what the run wrote.
  const QString& path = work.Path;
  const bool ownSource = IsSameFile(outputPath, path);
  const ExistingFile existing =
      KindOfExisting(outputPath, ownSource, SourceIdentities, WrittenIdentities);
  const bool ask = existing == ExistingFile::Other
                       ? !ReplaceAllChosen
                       : !(existing == ExistingFile::SourcePicture && ownSource && Job.InPlace);
  if (!ask) return Decision::Write;
  if (SkipAllChosen) {
    Tally.SkipWithLine(result, SkipAllReason(outputPath));
    return Decision::Left;
  }
  switch (ConfirmReplace(path, PictureForQuestion(work), existing, &outputPath)) {
    case Confirmed::Write:
      return Decision::Write;
    case Confirmed::Skip:
      Tally.Finish(result, PictureResult::Outcome::Skipped,
                   QStringLiteral("The output file %1 exists.").arg(outputPath));
      return Decision::Left;
    case Confirmed::SkipAll:
      Tally.SkipWithLine(result, SkipAllReason(outputPath));
      return Decision::Left;
    case Confirmed::KeepRunFile:
      if (existing == ExistingFile::WrittenByRun)
        result.OutputWrittenByRun = true;
      else
        result.OutputIsSource = true;
      Tally.SkipWithLine(
          result, KeptRunFileReason(existing == ExistingFile::WrittenByRun, ownSource, outputPath));
      return Decision::Left;
    case Confirmed::Cancel:
      Tally.Finish(result, PictureResult::Outcome::NotProcessed,
                   QStringLiteral("The run was cancelled at this picture."));
      return Decision::Cancel;
  }
  return Decision::Write;
}

Picture BatchRunner::PictureForQuestion(const PictureWork& work) {
  // A worker that went on without expecting the question has moved past the picture as read
  // and prepared, so it is read again for the question; so is a JPEG whose data goes out as it
  // is, which was not decoded.
  if (work.Out.Reached != PictureWork::Stage::Finished && !work.Out.Kept) return work.Out.Working;
  try {
    Picture asRead;
    Queue->RunStep([&] {
      asRead = ReadWorkingPicture(work.Path, work.Settings, nullptr);
      PrepareWorkingPicture(asRead, work.Settings, work.Path);
    });
    return asRead;
  } catch (const std::exception&) {
    // Gone or changed since: the question shows the picture in hand.
    return work.Out.Working;
  }
}

BatchRunner::Confirmed BatchRunner::ConfirmReplace(const QString& path, const Picture& picture,
                                                   ExistingFile existing, QString* outputPath) {
  ReplaceQuestion question{*outputPath, &picture, path, FileNameOf(*outputPath)};
  question.Existing = existing;
  question.KeepsReplaced = KeepsReplacedFiles();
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

bool BatchRunner::CommitOutput(const PictureWork& work, PictureResult& result,
                               const QString& outputPath, const QString& proposedPath) {
  const bool proposed = outputPath == proposedPath;
  const OutputEncoding encoding = OutputEncodingFor(work, outputPath, proposed);
  result.Encoding = EncodingText(encoding);
  result.EncodingReason = encoding == work.Out.Encoding ? work.Out.EncodingReason : QString();
  Host.AddDetailsLine(EncodingLine(work.Path, result.Encoding, result.EncodingReason));
  const SizeLimitOutcome& limit = work.Out.Limit;
  if (limit.LimitBytes > 0) result.LimitEncodes = limit.Encodes;
  if (limit.Searched) {
    Host.AddDetailsLine(SizeLimitLine(work.Path, limit));
    if (limit.Quality > 0 && limit.QualityLowered()) result.LimitQuality = limit.Quality;
    if (limit.Scaled()) result.LimitScaled = limit.To;
  }
  Host.AddDetailsLine(QStringLiteral("Writing ") + outputPath + QStringLiteral(" ..."));
  const QString folder = FolderOf(outputPath);
  if (!CleanedFolders.contains(folder)) {
    CleanedFolders.insert(folder);
    RemoveLeftoverTemporaries(folder, Started);
  }
  // Through a temporary file beside the target: a failed write leaves an existing file as it
  // was. An encoding that failed on the worker is done again here, for the error text of this
  // path.
  const bool keepReplaced = KeepsReplacedFiles();
  try {
    Queue->RunStep([&] {
      const QByteArray bytes = OutputBytes(work, outputPath, proposed);
      WriteEncodedPicture(bytes, outputPath, [&](bool replacing) {
        BeforeOutputRename(outputPath, bytes, replacing, keepReplaced);
      });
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
    Tally.Finish(result, PictureResult::Outcome::Failed, reason);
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
  if (limit.Fits)
    Tally.Finish(result, PictureResult::Outcome::Written);
  else
    // Written as small as it goes, which is still over the limit: a failure of the picture.
    Tally.Finish(result, PictureResult::Outcome::Failed,
                 FileNameOf(outputPath) + QStringLiteral(": ") + limit.FailureText());
  if (Job.Log) {
    try {
      Job.Log->Add(LogTimeText(), QStringLiteral("Process"), outputPath);
    } catch (...) {
      // A log that cannot be written does not stop the run.
    }
  }
  if (Journal) {
    try {
      Journal->Written(outputPath, QFileInfo(outputPath).lastModified().toMSecsSinceEpoch());
    } catch (const JournalError& e) {
      throw RunStop{e.Text()};
    }
  }
  return true;
}

bool BatchRunner::KeepsReplacedFiles() {
  return !Job.NoTrash && Host.Settings().On(JobField::TrashReplaced);
}

void BatchRunner::BeforeOutputRename(const QString& path, const QByteArray& bytes, bool replacing,
                                     bool keepReplaced) {
  TrashedFile kept;
  std::optional<ContentIdentity> keptIdentity;
  if (replacing && keepReplaced) {
    // Without a copy in the Trash the file is not replaced at all.
    try {
      kept = KeepInTrash(path);
    } catch (const TrashError& e) {
      throw QuillomarError(e.Text() + QStringLiteral(". The file is not replaced."));
    }
    // What the Trash holds, so that undo puts back this file and no other that may take its
    // place in the Trash later.
    if (Journal) keptIdentity = ReadContentIdentity(kept.FilePath);
  }
  if (!Journal) return;
  try {
    Journal->Writing(path, bytes, replacing, kept.FilePath, kept.InfoPath, keptIdentity);
  } catch (...) {
    if (!kept.FilePath.isEmpty()) DropFromTrash(kept);
    throw;
  }
}

QString BatchRunner::RunWideCause(const std::exception& error) const {
  if (dynamic_cast<const JobError*>(&error) || dynamic_cast<const JournalError*>(&error))
    return ErrorText(error);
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
  if (!QFileInfo(Target.Folder).isDir())
    return QStringLiteral("The output folder %1 no longer exists.").arg(Target.Folder);
  if (!CanWriteInFolder(Target.Folder))
    return QStringLiteral("The output folder %1 cannot be written to.").arg(Target.Folder);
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
  Tally.Finish(result, PictureResult::Outcome::Failed, reason);
  if (!cause.isEmpty()) throw RunStop{cause};
}
