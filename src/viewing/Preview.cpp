#include "viewing/Preview.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <exception>

#include "imaging/PictureIO.h"
#include "imaging/ResampleKernels.h"
#include "processing/OutputFormats.h"
#include "processing/OutputNaming.h"
#include "processing/PictureWork.h"
#include "transforms/RenameTemplate.h"
#include "util/Errors.h"
#include "util/FileWrite.h"
#include "util/PathText.h"
#include "viewing/DisplayImage.h"
#include "viewing/PictureInfo.h"

namespace {

// The temporary files are shared by every preview of the program: one writes and reads back at
// a time.
QMutex& TempFileLock() {
  static QMutex lock;
  return lock;
}

// A scratch file that only the previews read: written in place, without the flush to the disk
// that a user's file gets, which would cost more than the rest of a small preview.
void WriteScratchFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw FileWriteError(path, file.errorString());
  if (file.write(bytes) != bytes.size() || !file.flush()) {
    const QString reason = file.errorString();
    file.close();
    file.remove();
    throw FileWriteError(path, reason);
  }
}

}  // namespace

PreviewResult BuildPreview(const QString& path, const PreviewJob& job) {
  PreviewResult result;
  JobSettings settings = job.Settings;
  if (settings.Int(JobField::Filter) == kNoChoice)
    settings.SetInt(JobField::Filter, ResampleFilter::None);
  const int format = settings.Int(JobField::OutputFormat);
  if (!QFileInfo(path).isFile() || !CanReadExtension(path)) return result;

  PictureWork work;
  work.Path = path;
  work.Settings = settings;
  work.TargetType = OutputFileType(format);
  work.OutputExtension = OutputExtension(format);
  LoadPictureWork(work);
  // The error names the file, which the reader's own text does not.
  if (work.Out.Reached == PictureWork::Stage::Unreadable)
    throw QuillomarError(QDir::toNativeSeparators(path) + QLatin1Char('\n') + work.Out.LoadFailure);
  if (work.Out.LoadError) std::rethrow_exception(work.Out.LoadError);

  QString name = FileNameOf(path);
  if (settings.On(JobField::RenameChecked))
    name = MakeNewName(settings.Text(JobField::RnMask), name, settings.Int(JobField::StartNo));
  const QString outputPath =
      WithTrailingBackslash(settings.Text(JobField::OutputFolder)) +
      RelativeSubfolder(job.SourceFolder, path) +
      OutputFileName(name, path, work.Out.SourceType, work.TargetType, work.OutputExtension,
                     settings.Int(JobField::ChangeCase));

  FinishPictureWork(work);
  if (work.Out.WorkError) std::rethrow_exception(work.Out.WorkError);
  // An encoding that failed is done again for its error.
  const QByteArray bytes =
      !work.Out.Encoded.isEmpty()
          ? work.Out.Encoded
          : EncodeOutputPicture(work.Out.Working, work.EncoderPath(), work.EncoderFileType());

  result.TempPath = TempPicturePath(WithTrailingBackslash(job.AppDir), format);
  {
    QMutexLocker locked(&TempFileLock());
    WriteScratchFile(result.TempPath, bytes);
    result.Shown = ReadPicture(result.TempPath);
  }
  result.TempSize = bytes.size();
  result.OutputPath = outputPath;
  return result;
}

QString PreviewInfoLine(const PreviewResult& result) {
  return PictureInfoLine(result.Shown.Params, result.Shown.Width(), result.Shown.Height(),
                         result.TempSize);
}

ReadyPreview MakeReadyPreview(const QString& path, const PreviewJob& job) {
  ReadyPreview ready;
  try {
    ready.Result = BuildPreview(path, job);
    ready.Display = DisplayImage(ready.Result.Shown);
  } catch (const std::exception& e) {
    ready.Result = PreviewResult();
    ready.Display = QImage();
    ready.Error = ErrorText(e);
  }
  return ready;
}
