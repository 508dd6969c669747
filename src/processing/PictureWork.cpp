#include "processing/PictureWork.h"

#include <QFileInfo>

#include "processing/OutputFormats.h"
#include "processing/PictureSteps.h"
#include "util/Errors.h"
#include "util/FileIdentity.h"
#include "util/PathText.h"

namespace {

bool IsCancelled(const PictureWork& work) {
  return work.Cancelled && work.Cancelled->load(std::memory_order_relaxed);
}

}  // namespace

QString PictureWork::EncoderPath() const {
  return QStringLiteral("output") + (KeepsSourceExtension() ? ExtensionOf(Path) : OutputExtension);
}

PictureWork MakePictureWork(const QString& path, const JobSettings& settings,
                            const OutputTarget& target) {
  PictureWork work;
  work.Path = path;
  work.Settings = settings;
  work.TargetType = target.FileType;
  work.OutputExtension = target.Extension;
  return work;
}

PictureWork MakePictureWork(const QString& path, const JobSettings& settings) {
  return MakePictureWork(path, settings, OutputTargetOf(settings));
}

QByteArray OutputBytes(const PictureWork& work, const QString& path, bool proposed) {
  if (proposed && !work.Out.Encoded.isEmpty()) return work.Out.Encoded;
  return EncodeOutputPicture(work.Out.Working, path, proposed ? work.EncoderFileType() : 0);
}

void LoadPictureWork(PictureWork& work) {
  work.Out.LoadLines.append({ReadingLine(work.Path), true});
  try {
    work.Out.Working = work.Read
                           ? work.Read(work.Path, work.Settings, &work.Out.SizeAsStored)
                           : ReadWorkingPicture(work.Path, work.Settings, &work.Out.SizeAsStored);
  } catch (const std::exception& e) {
    work.Out.Working = Picture();
    work.Out.LoadFailure = ErrorText(e);
    work.Out.LoadLines.append({ErrorReadingLine(work.Path), false});
    work.Out.LoadLines.append({work.Out.LoadFailure, false});
    work.Out.LoadLines.append({kDetailsSeparator, false});
    work.Out.Reached = PictureWork::Stage::Unreadable;
    return;
  }
  work.Out.SourceType = work.Out.Working.Params.FileType;
  // A damaged file that could be partly read goes on as far as it was read, and says so.
  work.Out.Damage = work.Out.Working.Params.Damage;
  if (!work.Out.Damage.isEmpty())
    work.Out.LoadLines.append({DamagedFileLine(work.Path, work.Out.Damage), false});
  try {
    // Transparency that the output format cannot keep is filled in first, so that the DPI
    // change, the resize and the watermark work on the colours that will be written.
    FlattenForOutput(work.Out.Working, work.TargetType, work.Settings);
    const QString leftOut = PrepareWorkingPicture(work.Out.Working, work.Settings, work.Path);
    if (!leftOut.isEmpty())
      work.Out.LoadLines.append({MetadataLeftOutLine(work.Path, leftOut), false});
  } catch (...) {
    work.Out.LoadError = std::current_exception();
  }
  work.Out.Reached = PictureWork::Stage::Loaded;
}

void FinishPictureWork(PictureWork& work) {
  const DetailsSink details = [&work](const QString& line, bool repaint) {
    work.Out.WorkLines.append({line, repaint});
  };
  try {
    ResizeAndWatermark(work.Out.Working, work.Settings, work.Path, details, work.Out.SizeAsStored);
    work.Out.ColorsChanged = ApplyOutputOptions(work.Out.Working, work.Out.SourceType,
                                                work.TargetType, work.Settings, details);
  } catch (...) {
    work.Out.WorkError = std::current_exception();
  }
  if (!work.Out.WorkError) {
    try {
      work.Out.Encoded =
          EncodeOutputPicture(work.Out.Working, work.EncoderPath(), work.EncoderFileType());
    } catch (...) {
      // Left without bytes: the commit encodes the picture again, to report the error with the
      // output's own path.
    }
  }
  work.Out.Reached = PictureWork::Stage::Finished;
}

void DoPictureWork(PictureWork& work) noexcept {
  try {
    if (IsCancelled(work)) return;
    LoadPictureWork(work);
    if (work.Out.Reached != PictureWork::Stage::Loaded || work.Out.LoadError || IsCancelled(work))
      return;
    const bool replaceAll = work.ReplaceAllChosen && work.ReplaceAllChosen->load();
    if (!replaceAll && work.ProposedPathFor) {
      const QString proposed = work.ProposedPathFor(work.Out.SourceType);
      if (!proposed.isEmpty() && QFileInfo(proposed).isFile() &&
          !(work.InPlace && IsSameFile(proposed, work.Path)))
        return;
    }
    FinishPictureWork(work);
  } catch (...) {
    // Every step keeps its own errors; anything else (no memory for a details line) drops the
    // work, and the commit does it again on its own thread.
    work.Out = PictureWork::Results();
  }
}
