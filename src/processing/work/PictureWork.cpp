#include "processing/work/PictureWork.h"

#include <QFile>
#include <QFileInfo>

#include "imaging/BoxReduce.h"
#include "imaging/CodecRegistry.h"
#include "imaging/HeaderFacts.h"
#include "imaging/PictureError.h"
#include "imaging/PictureIO.h"
#include "processing/work/ExtraOutputs.h"
#include "processing/work/KeptJpeg.h"
#include "processing/work/OutputFormats.h"
#include "processing/work/OutputSteps.h"
#include "processing/work/PictureSteps.h"
#include "processing/work/SizeLimit.h"
#include "util/Errors.h"
#include "util/FileIdentity.h"
#include "util/PathText.h"

namespace {

// The reduction (1, 2, 4 or 8) at which a picture of size whole was decoded to decoded.
int DecodedReduction(QSize whole, QSize decoded) {
  for (const int k : {8, 4, 2})
    if ((whole.width() + k - 1) / k == decoded.width() &&
        (whole.height() + k - 1) / k == decoded.height())
      return k;
  return 1;
}

bool IsCancelled(const PictureWork& work) {
  return work.Cancelled && work.Cancelled->load(std::memory_order_relaxed);
}

// Whether the path's extension chooses the encoder: no file type is given, or the extension
// names that very file type.
bool ExtensionChoosesFormat(const QString& path, int fileType) {
  if (fileType == PictureFileType::Unknown) return true;
  const Codec* byExtension = CodecRegistry::Instance().ForExtension(QFileInfo(path).suffix());
  return byExtension && byExtension->FileType() == fileType;
}

// The codec that writes the output at path (see EncodeOutputPicture). Throws PictureError when
// none can.
const Codec& OutputCodec(const QString& path, int fileType) {
  const CodecRegistry& registry = CodecRegistry::Instance();
  if (ExtensionChoosesFormat(path, fileType)) {
    const QString suffix = QFileInfo(path).suffix();
    const Codec* byExtension = registry.ForExtension(suffix);
    if (!byExtension || !byExtension->CanWrite())
      throw PictureError(UnwritableExtensionText(path, suffix));
    return *byExtension;
  }
  const Codec* codec = registry.ForFileType(fileType);
  if (!codec || !codec->CanWrite())
    throw PictureError(QStringLiteral("Cannot write %1: the format cannot be written.").arg(path));
  return *codec;
}

// The size limit of a work's output in bytes (0: none).
qint64 LimitOf(const PictureWork& work) {
  return SizeLimitBytes(work.Settings.Int(JobField::MaxFileKB));
}

// The bytes of the picture as the file at path would hold them, in memory. With fileType 0 the
// path's extension chooses the format; with a file type code, the picture is encoded in that
// format whatever the extension names (a PNG file that keeps its own name "photo.jpg" is
// encoded as PNG). With the work's size limit and the picture before its output options
// (beforeLimit) the bytes are kept under the limit (EncodeWithinLimit), picture becomes the
// picture encoded and outcome says what the limit did. Throws PictureError when the picture
// cannot be encoded.
QByteArray EncodeOutputPicture(const PictureWork& work, Picture& picture,
                               const Picture& beforeLimit, const QString& path, int fileType,
                               SizeLimitOutcome* outcome) {
  const Codec& codec = OutputCodec(path, fileType);
  const auto encode = [&codec](const Picture& p) { return EncodePicture(p, codec); };
  const qint64 limit = LimitOf(work);
  if (limit <= 0 || beforeLimit.IsNull()) {
    if (outcome) *outcome = SizeLimitOutcome();
    return encode(picture);
  }
  const auto reapply = [&work](Picture& p) {
    ApplyOutputOptions(p, work.Out.SourceType, work.TargetType, work.Settings,
                       [](const QString&, bool) {});
  };
  return EncodeWithinLimit(picture, beforeLimit, codec.FileType(), limit,
                           work.Settings.Int(JobField::MinQuality),
                           work.Settings.Int(JobField::Filter), reapply, encode, outcome);
}

// The file type of the format a path's extension chooses for a work (see EncodeOutputPicture).
int EncodedFileType(const QString& path, int fileType) {
  if (!ExtensionChoosesFormat(path, fileType)) return fileType;
  const Codec* codec = CodecRegistry::Instance().ForExtension(QFileInfo(path).suffix());
  return codec ? codec->FileType() : 0;
}

// Plans the way of a JPEG source whose data may go out as it is (KeptJpeg.h), reading the file
// only when the settings change no pixel of any picture and the file's content is JPEG.
void PlanKept(PictureWork& work) {
  work.Out.EncodingReason = PixelChangeOfSettings(work.Settings, work.TargetType);
  if (!work.Out.EncodingReason.isEmpty()) return;
  QFile file(work.Path);
  if (!file.open(QIODevice::ReadOnly)) return;
  const Codec* jpeg = CodecRegistry::Instance().ForFileType(PictureFileType::Jpeg);
  const QByteArray head = file.peek(64);
  if (!jpeg ||
      !jpeg->MatchesSignature(ByteView(reinterpret_cast<const std::uint8_t*>(head.constData()),
                                       std::size_t(head.size()))))
    return;
  QByteArray source = file.readAll();
  if (file.error() != QFileDevice::NoError) return;
  auto kept =
      std::make_shared<KeptJpeg>(PlanKeptJpeg(std::move(source), work.Settings, work.TargetType));
  work.Out.Encoding = kept->Encoding;
  work.Out.EncodingReason = kept->Reason;
  if (kept->Kept()) work.Out.Kept = std::move(kept);
}

// The picture's pixels read and prepared as a work that re-encodes them has them, for a work
// whose JPEG data was to go out as it is (and was not decoded). Damage and metadata left out
// are said through details; beforeOptions, when given, gets the picture before its output
// options (for a size limit). Throws what reading and preparing throw.
Picture DecodedForReencoding(const PictureWork& work, QSize* sizeAsStored, QString* damage,
                             const DetailsSink& details, Picture* beforeOptions = nullptr) {
  Picture picture = work.Read ? work.Read(work.Path, work.Settings, sizeAsStored)
                              : ReadWorkingPicture(work.Path, work.Settings, sizeAsStored);
  *damage = picture.Params.Damage;
  if (!damage->isEmpty()) details(DamagedFileLine(work.Path, *damage), false);
  FlattenForOutput(picture, work.TargetType, work.Settings);
  const QString leftOut = PrepareWorkingPicture(picture, work.Settings, work.Path);
  if (!leftOut.isEmpty()) details(MetadataLeftOutLine(work.Path, leftOut), false);
  ResizeInputs inputs;
  inputs.SizeAsStored = *sizeAsStored;
  inputs.FocalPoint = work.FocalPoint;
  inputs.NeverEnlarge = work.NeverEnlarge;
  inputs.KeepsTransparency = OutputKeepsTransparency(work.TargetType);
  ResizeAndWatermark(
      picture, work.Settings, work.Path, [](const QString&, bool) {}, inputs);
  if (beforeOptions) *beforeOptions = picture;
  ApplyOutputOptions(picture, picture.Params.FileType, work.TargetType, work.Settings,
                     [](const QString&, bool) {});
  return picture;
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

OutputEncoding OutputEncodingFor(const PictureWork& work, const QString& path, bool proposed) {
  if (proposed) return work.Out.Encoding;
  if (work.Out.Kept && EncodedFileType(path, 0) == work.TargetType) return work.Out.Encoding;
  return OutputEncoding::Reencoded;
}

QByteArray OutputBytes(const PictureWork& work, const QString& path, bool proposed) {
  if (proposed && !work.Out.Encoded.isEmpty()) return work.Out.Encoded;
  if (work.Out.Kept) {
    if (OutputEncodingFor(work, path, proposed) != OutputEncoding::Reencoded)
      return KeptJpegBytes(*work.Out.Kept, work.Out.Working.Params, work.Settings, work.TargetType);
    QSize stored;
    QString damage;
    Picture before;
    Picture decoded = DecodedForReencoding(
        work, &stored, &damage, [](const QString&, bool) {}, &before);
    return EncodeOutputPicture(work, decoded, before, path, proposed ? work.EncoderFileType() : 0,
                               nullptr);
  }
  // The picture as the work left it, made to fit again from the picture before the limit.
  Picture picture = work.Out.Working;
  if (!work.Out.BeforeLimit.IsNull()) {
    picture = work.Out.BeforeLimit;
    ApplyOutputOptions(picture, work.Out.SourceType, work.TargetType, work.Settings,
                       [](const QString&, bool) {});
  }
  return EncodeOutputPicture(work, picture, work.Out.BeforeLimit, path,
                             proposed ? work.EncoderFileType() : 0, nullptr);
}

void LoadPictureWork(PictureWork& work) {
  work.Out.LoadLines.append({ReadingLine(work.Path), true});
  // A JPEG whose data goes out as it is needs no decode, unless its extra sizes need pixels.
  if (KeepsJpegDataFor(work.TargetType)) PlanKept(work);
  try {
    if (work.Out.Kept && work.Extras.empty())
      work.Out.Working = Picture();
    else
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
  work.Out.SourceType = work.Out.Kept ? PictureFileType::Jpeg : work.Out.Working.Params.FileType;
  if (!work.Extras.empty()) {
    // The picture as decoded, shared by every extra size; each prepares its own copy for its
    // format (flattening, metadata) as a run that writes it alone would.
    const Picture decoded = work.Out.Working;
    const QSize stored = work.Out.SizeAsStored;
    HeaderFacts facts;
    facts.FileType = decoded.Params.FileType;
    facts.Width = stored.isValid() ? stored.width() : decoded.Width();
    facts.Height = stored.isValid() ? stored.height() : decoded.Height();
    const int shared =
        stored.isValid() ? DecodedReduction(QSize(facts.Width, facts.Height), decoded.Image.size())
                         : 1;
    for (PictureWork& extra : work.Extras) {
      Picture own = decoded;
      QSize ownStored = stored;
      // An output that alone would be decoded more reduced gets the shared decode reduced by
      // block means, which stand in for the reduced decode closely, so that it comes out as a
      // run of its own would write it (and its resize has fewer pixels to go through).
      const int reduction = ShrinkOnLoadDenominator(facts, extra.Settings);
      if (reduction > shared) {
        QImage reduced = ReduceByBoxes(decoded.Image, reduction / shared);
        if (!reduced.isNull() && reduced.size() != decoded.Image.size()) {
          own.Image = std::move(reduced);
          ownStored = QSize(facts.Width, facts.Height);
        }
      }
      extra.Read = [own, ownStored](const QString&, const JobSettings&, QSize* sizeAsStored) {
        if (sizeAsStored) *sizeAsStored = ownStored;
        return own;
      };
      extra.Cancelled = work.Cancelled;
      extra.Out = PictureWork::Results();
      LoadPictureWork(extra);
    }
  }
  if (work.Out.Kept) {
    if (!work.Out.Working.Params.Damage.isEmpty()) {
      // The decoder found damage that the layout could not see: the picture is re-encoded
      // from what could be read, as any damaged file is.
      work.Out.Kept.reset();
      work.Out.Encoding = OutputEncoding::Reencoded;
      work.Out.EncodingReason = QStringLiteral("the compressed data is damaged");
    } else {
      // The file's own facts and metadata, its orientation tag included, go with its data.
      work.Out.Working.Params = work.Out.Kept->AsRead;
      if (work.ShowsPicture && work.Out.Working.IsNull()) {
        try {
          ReadOptions reduced;
          reduced.ScaleDenominator = 8;
          work.Out.Working.Image = ReadPicture(work.Path, reduced).Image;
        } catch (const std::exception&) {
          // Nothing to show; the data goes out all the same.
        }
      }
    }
  }
  // A damaged file that could be partly read goes on as far as it was read, and says so.
  work.Out.Damage = work.Out.Working.Params.Damage;
  if (!work.Out.Damage.isEmpty())
    work.Out.LoadLines.append({DamagedFileLine(work.Path, work.Out.Damage), false});
  // Until animations and pages are written whole, a source of several says what is lost.
  work.Out.Frames = work.Out.Working.Params.Frames;
  if (work.Out.Frames.Several())
    work.Out.LoadLines.append({FramesLeftOutLine(work.Path, work.Out.Frames), false});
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
    if (work.NeverEnlarge && work.Settings.On(JobField::ResizeChecked)) {
      const QSize whole =
          work.Out.SizeAsStored.isValid() ? work.Out.SizeAsStored : work.Out.Working.Image.size();
      if (ResizeWouldEnlarge(work.Settings, whole)) {
        // A box larger than the picture: the output keeps the picture's own size.
        work.Settings.SetOn(JobField::ResizeChecked, false);
        work.Out.SizeAsStored = QSize();
      }
    }
    ResizeInputs inputs;
    inputs.SizeAsStored = work.Out.SizeAsStored;
    inputs.FocalPoint = work.FocalPoint;
    inputs.NeverEnlarge = work.NeverEnlarge;
    inputs.KeepsTransparency = OutputKeepsTransparency(work.TargetType);
    ResizeOutcome resized;
    ResizeAndWatermark(work.Out.Working, work.Settings, work.Path, details, inputs, &resized);
    work.Out.ResizeWords = resized.Words();
    if (LimitOf(work) > 0 && !work.Out.Kept) work.Out.BeforeLimit = work.Out.Working;
    work.Out.ColorsChanged = ApplyOutputOptions(work.Out.Working, work.Out.SourceType,
                                                work.TargetType, work.Settings, details);
  } catch (...) {
    work.Out.WorkError = std::current_exception();
  }
  if (!work.Out.WorkError && work.Out.Kept) {
    try {
      work.Out.Encoded =
          KeptJpegBytes(*work.Out.Kept, work.Out.Working.Params, work.Settings, work.TargetType);
      const qint64 limit = LimitOf(work);
      if (limit > 0 && work.Out.Encoded.size() > limit)
        throw PictureError(QStringLiteral("the JPEG data as it is would be over the limit of %1 KB")
                               .arg(limit / 1024));
    } catch (const PictureError& e) {
      // JPEG XL refused the JPEG's data, or the data is over the size limit: the picture is
      // decoded and encoded instead.
      work.Out.Kept.reset();
      work.Out.Encoded.clear();
      work.Out.Encoding = OutputEncoding::Reencoded;
      work.Out.EncodingReason = e.Text();
      try {
        work.Out.Working = DecodedForReencoding(work, &work.Out.SizeAsStored, &work.Out.Damage,
                                                details, &work.Out.BeforeLimit);
        if (LimitOf(work) <= 0) work.Out.BeforeLimit = Picture();
      } catch (...) {
        work.Out.WorkError = std::current_exception();
      }
    }
  }
  if (!work.Out.WorkError && !work.Out.Kept) {
    try {
      work.Out.Encoded =
          EncodeOutputPicture(work, work.Out.Working, work.Out.BeforeLimit, work.EncoderPath(),
                              work.EncoderFileType(), &work.Out.Limit);
    } catch (...) {
      // Left without bytes: the commit encodes the picture again, to report the error with the
      // output's own path.
    }
  }
  work.Out.Reached = PictureWork::Stage::Finished;
}

namespace {

// Whether the commit will ask the replace question about the work's proposed output, so that
// the work has to wait for the answer.
bool QuestionDue(const PictureWork& work) {
  const bool replaceAll = work.ReplaceAllChosen && work.ReplaceAllChosen->load();
  if (replaceAll || !work.ProposedPathFor) return false;
  const QString proposed = work.ProposedPathFor(work.Out.SourceType);
  return !proposed.isEmpty() && QFileInfo(proposed).isFile() &&
         !(work.InPlace && IsSameFile(proposed, work.Path));
}

bool ReadyToFinish(const PictureWork& work) {
  return work.Out.Reached == PictureWork::Stage::Loaded && !work.Out.LoadError &&
         !IsCancelled(work) && !QuestionDue(work);
}

}  // namespace

void DoPictureWork(PictureWork& work) noexcept {
  try {
    if (IsCancelled(work)) return;
    LoadPictureWork(work);
    if (ReadyToFinish(work)) FinishPictureWork(work);
    for (PictureWork& extra : work.Extras)
      if (ReadyToFinish(extra)) FinishPictureWork(extra);
  } catch (...) {
    // Every step keeps its own errors; anything else (no memory for a details line) drops the
    // work, and the commit does it again on its own thread.
    work.Out = PictureWork::Results();
    for (PictureWork& extra : work.Extras) extra.Out = PictureWork::Results();
  }
}
