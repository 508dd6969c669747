#include "viewing/Preview.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <exception>

#include "imaging/PictureIO.h"
#include "imaging/ScreenRead.h"
#include "processing/work/ColorOutput.h"
#include "processing/work/ExtraOutputs.h"
#include "processing/work/KeptJpeg.h"
#include "processing/work/OutputFormats.h"
#include "processing/work/OutputNaming.h"
#include "processing/work/PictureSteps.h"
#include "processing/work/PictureWork.h"
#include "processing/work/RunSettings.h"
#include "processing/work/WorkMemory.h"
#include "util/Errors.h"
#include "util/FileWrite.h"
#include "util/MemoryGate.h"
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

// The source decoded last by a preview that may reuse it. Pictures larger than
// kKeptSourceBytes decoded are not kept, so that a huge picture does not stay in memory.
struct KeptSource {
  QString Path;
  qint64 FileSize = -1;
  QDateTime Modified;
  int Denominator = 0;  // the reduction of the decode (1: whole)
  Picture Decoded;
  QSize SizeAsStored;
};
constexpr qint64 kKeptSourceBytes = qint64(128) << 20;

QMutex& KeptSourceLock() {
  static QMutex lock;
  return lock;
}

KeptSource& Kept() {
  static KeptSource kept;
  return kept;
}

// ReadWorkingPicture, reusing the kept source when the file and the reduction are the same.
Picture ReadReusingSource(const QString& path, const JobSettings& settings, QSize* sizeAsStored) {
  const QFileInfo info(path);
  const qint64 fileSize = info.size();
  const QDateTime modified = info.lastModified();
  const int denominator = ShrinkOnLoadDenominator(ReadHeaderFacts(path), settings);
  {
    QMutexLocker locked(&KeptSourceLock());
    const KeptSource& kept = Kept();
    if (kept.Path == path && kept.FileSize == fileSize && kept.Modified == modified &&
        kept.Denominator == denominator) {
      if (sizeAsStored) *sizeAsStored = kept.SizeAsStored;
      return kept.Decoded;
    }
  }
  QSize stored;
  Picture picture = ReadWorkingPicture(path, settings, &stored);
  if (sizeAsStored) *sizeAsStored = stored;
  QMutexLocker locked(&KeptSourceLock());
  Kept() = picture.Image.sizeInBytes() <= kKeptSourceBytes
               ? KeptSource{path, fileSize, modified, denominator, picture, stored}
               : KeptSource{};
  return picture;
}

// The words of PreviewResult::Metadata for the job.
QString MetadataWords(const JobSettings& settings) {
  if (!WriterCarriesMetadata(OutputExtension(settings.Int(JobField::OutputFormat))))
    return QStringLiteral("none");
  QString words;
  switch (MetadataChoiceOf(settings)) {
    case MetaRemove::RemovePrivate:
      words = QStringLiteral("private removed");
      break;
    case MetaRemove::RemoveAll:
      words = QStringLiteral("removed");
      break;
    default:
      words = QStringLiteral("kept");
      break;
  }
  if (!settings.Text(JobField::MetaAuthor).trimmed().isEmpty() ||
      !settings.Text(JobField::MetaCopyright).trimmed().isEmpty())
    words += QStringLiteral(", stamped");
  return words;
}

}  // namespace

UnreadableSourceError::UnreadableSourceError(const QString& path, const QString& reason)
    : QuillomarError(QDir::toNativeSeparators(path) + QLatin1Char('\n') + reason), Why(reason) {}

QString TempPicturePath(const QString& folder, int formatIndex) {
  return folder + QStringLiteral("Temp") + OutputExtension(formatIndex);
}

QString TempPicturePath(const PreviewJob& job) {
  return TempPicturePath(WithTrailingBackslash(job.AppDir),
                         job.Settings.Int(JobField::OutputFormat));
}

namespace {

// What BuildPreview's run steps leave: the encoded output and where the run would write it.
struct EncodedPreview {
  QByteArray Bytes;
  QString OutputPath;
  JobSettings Settings;  // the shown output's own
  QString ResizeWords;   // what the resize did beyond scaling (PictureWork's)
  QString Colours;       // PreviewResult's
  QString Encoding;      // PreviewResult's
  QString SizeLimit;     // PreviewResult's
};

EncodedPreview EncodePreview(const QString& path, const PreviewJob& job,
                             const JobSettings& settings) {
  PictureWork main = MakePictureWork(path, settings);
  if (job.ReuseSource) main.Read = ReadReusingSource;
  const auto focal = job.FocalPoints.constFind(path);
  if (focal != job.FocalPoints.cend()) main.FocalPoint = *focal;
  // An extra size is made as the run makes it: from the main output's decode, with its own
  // settings and target.
  OutputTarget target = OutputTargetOf(settings);
  for (const ExtraOutput& extra : ExtraOutputsOf(settings)) {
    if (extra.Number != job.Output) continue;
    target = ExtraOutputTarget(target, extra);
    PictureWork work = MakePictureWork(path, ExtraOutputSettings(settings, extra), target);
    work.NeverEnlarge = true;
    work.FocalPoint = main.FocalPoint;
    main.Extras.push_back(std::move(work));
    break;
  }
  LoadPictureWork(main);
  // The error names the file, which the reader's own text does not.
  if (main.Out.Reached == PictureWork::Stage::Unreadable)
    throw UnreadableSourceError(path, main.Out.LoadFailure);
  PictureWork& work = main.Extras.empty() ? main : main.Extras.front();
  if (main.Out.LoadError) std::rethrow_exception(main.Out.LoadError);
  if (work.Out.LoadError) std::rethrow_exception(work.Out.LoadError);

  const QString outputPath = OutputPathFor(target, settings, job.SourceFolder, path,
                                           work.Out.SourceType, settings.Int(JobField::StartNo));

  FinishPictureWork(work);
  if (work.Out.WorkError) std::rethrow_exception(work.Out.WorkError);
  EncodedPreview encoded{OutputBytes(work, work.EncoderPath(), true), outputPath, work.Settings,
                         work.Out.ResizeWords};
  if (ConvertsToSrgb(work.Settings)) encoded.Colours = ColorOutputWords(work.Settings);
  if (work.Out.Encoding != OutputEncoding::Reencoded)
    encoded.Encoding = EncodingText(work.Out.Encoding);
  const SizeLimitOutcome& limit = work.Out.Limit;
  if (limit.Searched) encoded.SizeLimit = limit.Fits ? limit.Words() : limit.FailureText();
  return encoded;
}

}  // namespace

PreviewResult BuildPreview(const QString& path, const PreviewJob& job) {
  PreviewResult result;
  const JobSettings settings = NormalizedForRun(job.Settings);
  if (!QFileInfo(path).isFile() || !CanReadExtension(path)) return result;

  const MemoryGate::Share share(WindowMemory(), WorkMemoryEstimate(path, settings));
  // The work's pictures are gone once it has its bytes; only the read back is held after.
  const EncodedPreview encoded = EncodePreview(path, job, settings);
  // The format of the output shown: an extra size may be written in another.
  result.TempPath = TempPicturePath(WithTrailingBackslash(job.AppDir),
                                    encoded.Settings.Int(JobField::OutputFormat));
  {
    QMutexLocker locked(&TempFileLock());
    WriteScratchFile(result.TempPath, encoded.Bytes);
    result.Shown = job.ScreenCopy ? ReadForScreen(result.TempPath) : ReadPicture(result.TempPath);
  }
  const PictureParams& params = result.Shown.Params;
  result.WholeSize = job.ScreenCopy && params.Width > 0 && params.Height > 0
                         ? QSize(params.Width, params.Height)
                         : result.Shown.Image.size();
  result.TempSize = encoded.Bytes.size();
  result.OutputPath = encoded.OutputPath;
  result.Metadata = MetadataWords(encoded.Settings);
  result.Resize = encoded.ResizeWords;
  result.Colours = encoded.Colours;
  result.Encoding = encoded.Encoding;
  result.SizeLimit = encoded.SizeLimit;
  return result;
}

QString PreviewInfoLine(const PreviewResult& result) {
  const QString line = PictureInfoLine(result.Shown.Params, result.WholeSize.width(),
                                       result.WholeSize.height(), result.TempSize);
  QString text =
      result.Metadata.isEmpty() ? line : line + QStringLiteral("; metadata: ") + result.Metadata;
  if (!result.Resize.isEmpty()) text += QStringLiteral("; ") + result.Resize;
  if (!result.Colours.isEmpty()) text += QStringLiteral("; colours: ") + result.Colours;
  if (!result.Encoding.isEmpty()) text += QStringLiteral("; output: ") + result.Encoding;
  if (!result.SizeLimit.isEmpty()) text += QStringLiteral("; size limit: ") + result.SizeLimit;
  return text;
}

ReadyPreview MakeReadyPreview(const QString& path, const PreviewJob& job) {
  ReadyPreview ready;
  try {
    ready.Result = BuildPreview(path, job);
    if (!DrawnInPieces(ready.Result.Shown)) ready.Display = DisplayImage(ready.Result.Shown);
  } catch (const UnreadableSourceError& e) {
    ready.Result = PreviewResult();
    ready.Display = QImage();
    ready.Error = e.Text();
    ready.Unreadable = e.Reason();
  } catch (const std::exception& e) {
    ready.Result = PreviewResult();
    ready.Display = QImage();
    ready.Error = ErrorText(e);
  }
  return ready;
}

void ForgetKeptSource() {
  KeptSource none;
  QMutexLocker locked(&KeptSourceLock());
  std::swap(Kept(), none);
}

qint64 KeptSourceBytes() {
  QMutexLocker locked(&KeptSourceLock());
  const Picture& kept = Kept().Decoded;
  return kept.Image.sizeInBytes() + kept.Alpha.sizeInBytes();
}
