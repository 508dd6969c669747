/*
 * Turns the job's "extra size" settings into extra outputs. Each extra's fields are addressed by
 * arithmetic on JobField values: a block of kExtraKeyCount consecutive fields for each extra
 * starting at Extra1Checked, plus separate consecutive runs for Fit and MaxKB. The static_asserts
 * guard that layout. ExtraOutputsOf reads the checked extras. ExtraOutputSettings derives a copy
 * of the job settings that resizes to the extra's box in its format, and ExtraOutputTarget derives
 * where its file goes. OutputCollisionMessage compares the main output and the extras pair by pair
 * for the same file name.
 */
#include "processing/work/ExtraOutputs.h"

#include <QDir>

#include "processing/work/OutputFormats.h"
#include "settings/JobChoices.h"
#include "transforms/ResizeGeometry.h"
#include "util/PathText.h"

// If these enum positions move, ExtraField, ExtraFitField and ExtraMaxKBField would address the
// wrong settings; the asserts stop the build instead.
static_assert(static_cast<int>(JobField::Extra4Folder) ==
                  static_cast<int>(JobField::Extra1Checked) + kExtraOutputCount * kExtraKeyCount -
                      1,
              "the extra sizes' keys follow one another, seven for each");
static_assert(static_cast<int>(JobField::Extra4Fit) ==
                  static_cast<int>(JobField::Extra1Fit) + kExtraOutputCount - 1,
              "the extra sizes' fits follow one another");
static_assert(static_cast<int>(JobField::Extra4MaxKB) ==
                  static_cast<int>(JobField::Extra1MaxKB) + kExtraOutputCount - 1,
              "the extra sizes' limits follow one another");

namespace {

// The format an extra size is written in: an index outside the list is written as JPEG, as the
// main output's is.
int FormatOf(const ExtraOutput& extra) {
  // For example, a FormatIndex of -1, or one equal to OutputFormat::Count, is written as Jpg.
  return extra.FormatIndex >= 0 && extra.FormatIndex < OutputFormat::Count ? extra.FormatIndex
                                                                           : OutputFormat::Jpg;
}

}  // namespace

// number starts at 1, so extra 1's fields begin at Extra1Checked itself and extra 2's begin
// kExtraKeyCount fields later. The number is not range-checked.
JobField ExtraField(int number, ExtraKey key) {
  return static_cast<JobField>(static_cast<int>(JobField::Extra1Checked) +
                               (number - 1) * kExtraKeyCount + static_cast<int>(key));
}

JobField ExtraFitField(int number) {
  return static_cast<JobField>(static_cast<int>(JobField::Extra1Fit) + number - 1);
}

JobField ExtraMaxKBField(int number) {
  return static_cast<JobField>(static_cast<int>(JobField::Extra1MaxKB) + number - 1);
}

QList<ExtraOutput> ExtraOutputsOf(const JobSettings& settings) {
  QList<ExtraOutput> extras;
  for (int n = 1; n <= kExtraOutputCount; ++n) {
    // Unchecked extras are skipped, but Number keeps the slot, so the second checked extra can be
    // number 3.
    if (!settings.On(ExtraField(n, ExtraKey::Checked))) continue;
    ExtraOutput extra;
    extra.Number = n;
    extra.Width = settings.Int(ExtraField(n, ExtraKey::Width));
    extra.Height = settings.Int(ExtraField(n, ExtraKey::Height));
    extra.FormatIndex = settings.Int(ExtraField(n, ExtraKey::Format));
    extra.Option = settings.Int(ExtraField(n, ExtraKey::Option));
    extra.Suffix = settings.Text(ExtraField(n, ExtraKey::Suffix));
    extra.Folder = settings.Text(ExtraField(n, ExtraKey::Folder));
    extra.Fit = settings.Int(ExtraFitField(n));
    extra.MaxKB = settings.Int(ExtraMaxKBField(n));
    extras.append(extra);
  }
  return extras;
}

QString FormatOptionText(int formatIndex, int option) {
  const auto items = FieldOf(FormatOptionField(formatIndex)).Items;
  // An option outside the format's item list gives an empty text.
  if (option < 0 || option >= static_cast<int>(items.size())) return {};
  return QString::fromUtf8(items[option]);
}

JobSettings ExtraOutputSettings(const JobSettings& settings, const ExtraOutput& extra) {
  JobSettings own = settings;
  own.SetOn(JobField::ResizeChecked, true);
  // The resize is always turned on. An unknown Fit value falls back to fitting inside the box with
  // the aspect ratio kept.
  own.SetInt(JobField::RsMode, ResizeMode::Fill);
  switch (extra.Fit) {
    case ExtraFit::FillAndCrop:
      own.SetInt(JobField::RsType, ResizeType::FillAndCrop);
      break;
    case ExtraFit::FitAndPad:
      own.SetInt(JobField::RsType, ResizeType::FitAndPad);
      break;
    default:
      own.SetInt(JobField::RsType, ResizeType::InsideBoxKeepAspect);
      break;
  }
  own.SetInt(JobField::RsWidth, extra.Width);
  own.SetInt(JobField::RsHeight, extra.Height);
  const int format = FormatOf(extra);
  own.SetInt(JobField::OutputFormat, format);
  // The option is applied only when it names an item; otherwise the copied settings keep that
  // format's current option.
  if (!FormatOptionText(format, extra.Option).isEmpty())
    own.SetInt(FormatOptionField(format), extra.Option);
  own.SetInt(JobField::MaxFileKB, extra.MaxKB);
  // Turning every extra off means a run with these derived settings writes no extras of its own.
  for (int n = 1; n <= kExtraOutputCount; ++n) own.SetOn(ExtraField(n, ExtraKey::Checked), false);
  return own;
}

// For example, "a/../ b /./c" becomes "a", "b" and "c", each passed through SafeFileName and
// followed by PathSeparator(). Dropping ".." keeps the result inside the main folder. A blank
// entry gives an empty string.
QString ExtraSubfolder(const QString& typed) {
  QString folder;
  for (const QString& part :
       QDir::fromNativeSeparators(typed.trimmed()).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    const QString name = part.trimmed();
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral("..")) continue;
    folder += SafeFileName(name) + PathSeparator();
  }
  return folder;
}

OutputTarget ExtraOutputTarget(const OutputTarget& main, const ExtraOutput& extra) {
  const int format = FormatOf(extra);
  OutputTarget target;
  // The base folder is always the main output's; only the subfolder, type, extension and suffix
  // are the extra's own.
  target.Folder = main.Folder;
  target.Subfolder = ExtraSubfolder(extra.Folder);
  target.FileType = OutputFileType(format);
  target.Extension = OutputExtension(format);
  target.Suffix = SafeFileName(extra.Suffix.trimmed());
  return target;
}

namespace {

// An output of a picture as the collision check compares it.
struct OutputKey {
  QString Name;  // how the message names it
  QString Subfolder;
  QString Suffix;
  QString Extension;
  QString Caption;  // the format's caption
};

}  // namespace

QString OutputCollisionMessage(const JobSettings& settings) {
  const OutputTarget main = OutputTargetOf(settings);
  // An out-of-range format is captioned with the first format item.
  const auto captionOf = [](int format) {
    const auto items = FieldOf(JobField::OutputFormat).Items;
    return format >= 0 && format < static_cast<int>(items.size()) ? QString::fromUtf8(items[format])
                                                                  : QString::fromUtf8(items[0]);
  };
  QList<OutputKey> outputs{{QStringLiteral("The main output"), main.Subfolder, main.Suffix,
                            main.Extension, captionOf(settings.Int(JobField::OutputFormat))}};
  for (const ExtraOutput& extra : ExtraOutputsOf(settings)) {
    const OutputTarget target = ExtraOutputTarget(main, extra);
    outputs.append({QStringLiteral("extra size %1").arg(extra.Number), target.Subfolder,
                    target.Suffix, target.Extension, captionOf(extra.FormatIndex)});
  }
  // Every pair is compared once, the main output with each extra included. Only the first
  // collision found is reported.
  for (int i = 0; i < outputs.size(); ++i) {
    for (int j = i + 1; j < outputs.size(); ++j) {
      const OutputKey& a = outputs[i];
      const OutputKey& b = outputs[j];
      // Names that differ only in letter case are one file where the file system ignores case.
      if (a.Subfolder.compare(b.Subfolder, Qt::CaseInsensitive) != 0 ||
          a.Suffix.compare(b.Suffix, Qt::CaseInsensitive) != 0 || a.Extension != b.Extension)
        continue;
      QString first = a.Name;
      // Capitalises the first name for the start of the sentence: "extra size 2" becomes "Extra
      // size 2".
      first[0] = first[0].toUpper();
      return QStringLiteral(
                 "%1 and %2 would write the same file for every picture (suffix \"%3\", "
                 "folder \"%4\", %5). Give each its own suffix, folder or format.")
          .arg(first, b.Name, a.Suffix, a.Subfolder, a.Caption);
    }
  }
  // An empty result means no two outputs share a file.
  return {};
}

bool ResizeWouldEnlarge(const JobSettings& settings, QSize pictureSize) {
  // An empty picture size is never counted as enlarged.
  if (pictureSize.isEmpty()) return false;
  const QSize fitted =
      FillSize(pictureSize.width(), pictureSize.height(), settings.Int(JobField::RsWidth),
               settings.Int(JobField::RsHeight), settings.Int(JobField::RsType));
  // True when either side grows; an 800x600 picture filled to a 1024x768 box returns true.
  return fitted.width() > pictureSize.width() || fitted.height() > pictureSize.height();
}
