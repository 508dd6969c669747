/*
 * Builds a command line that reproduces a job, measured against a set of defaults. CommandBuilder
 * starts from the defaults and the Offer functions propose shorthand options one by one; each
 * option that is taken is applied to the settings built so far, so later checks compare the job
 * with what the command would already set. Finish then adds --set key=value for every field that
 * still differs. Separately, the listed files are reduced to a folder where possible, and each
 * word is quoted for a bash command.
 */
#include "settings/CommandLineOf.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

#include "settings/CommandShorthands.h"
#include "settings/JobChoices.h"
#include "settings/SettingsSources.h"
#include "util/Errors.h"

namespace {

// The shorthands offered in turn, each trying to bring keys of the job to their values.
class CommandBuilder {
 public:
  // Current starts at the defaults, and the shorthand state learns the job's output format before
  // anything is offered.
  CommandBuilder(const JobSettings& job, const JobSettings& defaults)
      : Job(job), Current(defaults) {
    State.QualityFormat = job.Int(JobField::OutputFormat);
  }

  // Appends --name value when the shorthand takes the value; what it sets is applied to the
  // settings built so far.
  void Offer(const char* name, const QString& value) {
    // An unknown name adds nothing.
    const Shorthand* shorthand = FindShorthand(QLatin1String(name));
    if (!shorthand) return;
    // The shorthand works on a copy of the state, so a refused value leaves State as it was.
    ShorthandState trial = State;
    QStringList overrides;
    // A true return from Translate counts as a refusal: nothing is appended.
    if (shorthand->Translate(value, trial, &overrides)) return;
    JobSettings next = Current;
    // The overrides go to a copy as well; if applying them throws, the offer is dropped, so
    // Current and Arguments never disagree.
    try {
      ApplySettingsOverrides(next, overrides);
    } catch (const QuillomarError&) {
      return;
    }
    // State and Current are committed only after both steps have succeeded.
    State = trial;
    Current = next;
    // A value that begins with "-" would be read as an option: it goes with its option.
    if (value.startsWith(QLatin1Char('-')))
      Arguments << QStringLiteral("--%1=%2").arg(QLatin1String(name), value);
    else
      Arguments << QStringLiteral("--") + QLatin1String(name) << value;
  }

  // Fields are compared by their settings text, not by their raw values.
  bool Differs(JobField field) const {
    return Current.SettingsText(field) != Job.SettingsText(field);
  }

  // --set for every key that still differs.
  QStringList Finish() {
    // Any field that no shorthand brought to the job's value gets a --set. OutputFolder is skipped
    // because the head's --output gives it; InitDir is never written.
    for (const FieldInfo& f : JobFields()) {
      if (f.Id == JobField::InitDir || f.Id == JobField::OutputFolder || !Differs(f.Id)) continue;
      Arguments << QStringLiteral("--set")
                << FieldKey(f.Id) + QLatin1Char('=') + Job.SettingsText(f.Id);
    }
    return Arguments;
  }

  // Held by reference, so the builder must not outlive the job it was made from.
  const JobSettings& Job;
  JobSettings Current;
  ShorthandState State;
  QStringList Arguments;
};

// For example, Box(800, 600) gives "800x600".
QString Box(int width, int height) { return QStringLiteral("%1x%2").arg(width).arg(height); }

// Only Fill mode has a shorthand; any other mode reaches the command through --set.
void OfferResize(CommandBuilder& b) {
  const JobSettings& job = b.Job;
  if (!job.On(JobField::ResizeChecked) || job.Int(JobField::RsMode) != ResizeMode::Fill) return;
  const bool differs = b.Differs(JobField::ResizeChecked) || b.Differs(JobField::RsMode) ||
                       b.Differs(JobField::RsType) || b.Differs(JobField::RsWidth) ||
                       b.Differs(JobField::RsHeight);
  // Nothing is offered when the defaults already match all five resize fields.
  if (!differs) return;
  const int width = job.Int(JobField::RsWidth);
  const int height = job.Int(JobField::RsHeight);
  // The type picks the suffix: 800x600! for width and height, x600 or 800x for one side, 800x600
  // to fit inside, ^ to fill and crop, # to fit and pad. An unknown type is left to --set.
  switch (job.Int(JobField::RsType)) {
    case ResizeType::WidthAndHeight:
      return b.Offer("resize", Box(width, height) + QLatin1Char('!'));
    case ResizeType::HeightKeepAspect:
      return b.Offer("resize", QStringLiteral("x%1").arg(height));
    case ResizeType::WidthKeepAspect:
      return b.Offer("resize", QStringLiteral("%1x").arg(width));
    case ResizeType::InsideBoxKeepAspect:
      return b.Offer("resize", Box(width, height));
    case ResizeType::FillAndCrop:
      return b.Offer("resize", Box(width, height) + QLatin1Char('^'));
    case ResizeType::FitAndPad:
      return b.Offer("resize", Box(width, height) + QLatin1Char('#'));
    default:
      return;
  }
}

// The format's name as --format takes it, from the list item "JPG (*.jpg)".
QString FormatName(int format) {
  // Captures the extension after "*.": "JPG (*.jpg)" gives "jpg". An out-of-range format has an
  // empty item and so an empty name.
  static const QRegularExpression extension(QStringLiteral("\\*\\.(\\w+)"));
  const QString item = format >= 0 && format < OutputFormat::Count
                           ? QString::fromUtf8(FieldOf(JobField::OutputFormat).Items[format])
                           : QString();
  return extension.match(item).captured(1);
}

// The quality that a quality list's item stands for (10 + 5 x item).
QString QualityOf(int item) { return QString::number(10 + 5 * item); }

// The filter's name is its choice text up to the first "("; an empty name is not offered.
void OfferOutput(CommandBuilder& b) {
  const JobSettings& job = b.Job;
  if (b.Differs(JobField::Filter)) {
    const QString filter = job.ChoiceText(JobField::Filter).section(QLatin1Char('('), 0, 0);
    if (!filter.isEmpty()) b.Offer("filter", filter);
  }
  const int format = job.Int(JobField::OutputFormat);
  if (b.Differs(JobField::OutputFormat)) b.Offer("format", FormatName(format));
  // Quality is offered only when the format's option field is one of the four quality lists. A
  // negative item is skipped, and QualityOf maps item 14 to 80.
  const JobField quality = FormatOptionField(format);
  const bool hasQuality = quality == JobField::JPEGQuality || quality == JobField::WebPQuality ||
                          quality == JobField::AVIFQuality || quality == JobField::JXLQuality;
  if (hasQuality && b.Differs(quality) && job.Int(quality) >= 0)
    b.Offer("quality", QualityOf(job.Int(quality)));
  if (b.Differs(JobField::PNGComp) && job.Int(JobField::PNGComp) >= 0)
    b.Offer("png-level", QString::number(job.Int(JobField::PNGComp)));
}

void OfferWatermark(CommandBuilder& b) {
  const JobSettings& job = b.Job;
  // A logo or watermark text is offered whenever the watermark is on, even when the defaults
  // already hold the same value.
  if (job.On(JobField::WatermarkChecked)) {
    if (job.Int(JobField::WmType) == WatermarkType::ImageLogo)
      b.Offer("logo", job.Text(JobField::WmImage));
    else if (job.Int(JobField::WmType) == WatermarkType::Text)
      b.Offer("watermark", job.Text(JobField::WmText));
  }
  if (b.Differs(JobField::WmRelSize))
    b.Offer("watermark-size", QString::number(job.Int(JobField::WmRelSize)));
  // WmPosit's value indexes these names; a value outside the twelve is left to --set.
  static const char* const kPlaces[] = {"random", "top-left",     "top",   "top-right",
                                        "left",   "center",       "right", "bottom-left",
                                        "bottom", "bottom-right", "auto",  "tiled"};
  const int place = job.Int(JobField::WmPosit);
  if (b.Differs(JobField::WmPosit) && place >= 0 && place < int(std::size(kPlaces)))
    b.Offer("watermark-place", QLatin1String(kPlaces[place]));
}

void OfferNamesAndMetadata(CommandBuilder& b) {
  const JobSettings& job = b.Job;
  // Renaming and DPI are offered whenever they are on, regardless of the defaults.
  if (job.On(JobField::RenameChecked)) b.Offer("rename", job.Text(JobField::RnMask));
  if (b.Differs(JobField::StartNo)) b.Offer("start", QString::number(job.Int(JobField::StartNo)));
  // "RemoveExif" on removes everything whatever "MetaRemove" says; it goes by --set.
  if (b.Differs(JobField::MetaRemove) && !job.On(JobField::RemoveExif)) {
    // Only values 0 to 2 have a name; any other value is left to --set.
    static const char* const kStrip[] = {"keep", "private", "all"};
    const int choice = job.Int(JobField::MetaRemove);
    if (choice >= 0 && choice < 3) b.Offer("strip", QLatin1String(kStrip[choice]));
  }
  if (b.Differs(JobField::MetaAuthor)) b.Offer("author", job.Text(JobField::MetaAuthor));
  if (b.Differs(JobField::MetaCopyright)) b.Offer("copyright", job.Text(JobField::MetaCopyright));
  if (job.On(JobField::ChangeDPI)) b.Offer("dpi", QString::number(job.Int(JobField::NewDPI)));
  if (b.Differs(JobField::MaxFileKB))
    b.Offer("max-kb", QString::number(job.Int(JobField::MaxFileKB)));
}

// --extra for the extra sizes that are on from the first, in their order, while each has a
// folder of its own (the shorthand always names one).
void OfferExtras(CommandBuilder& b) {
  const JobSettings& job = b.Job;
  // Extras are read through their field names "Extra<n>...". The loop stops at the first extra
  // that is off, so later extras fall to --set.
  for (int n = 1; n <= 4; ++n) {
    const auto field = [&](const char* setting) {
      return FindField(QStringLiteral("Extra%1%2").arg(n).arg(QLatin1String(setting)))->Id;
    };
    if (!job.On(field("Checked"))) return;
    const QString folder = job.Text(field("Folder")).trimmed();
    // ":" separates the parts of the value, so a folder that is empty or contains one ends the
    // shorthands.
    if (folder.isEmpty() || folder.contains(QLatin1Char(':'))) return;
    const int format = job.Int(field("Format"));
    const int fit = job.Int(field("Fit"));
    // The value is box[^|#]:folder:format[:option], for example 800x600^:small:jpg:80.
    QString value = Box(job.Int(field("Width")), job.Int(field("Height")));
    if (fit == ExtraFit::FillAndCrop) value += QLatin1Char('^');
    if (fit == ExtraFit::FitAndPad) value += QLatin1Char('#');
    value += QLatin1Char(':') + folder + QLatin1Char(':') + FormatName(format);
    const int option = job.Int(field("Option"));
    const JobField key = FormatOptionField(format);
    if (key == JobField::PNGComp)
      value += QLatin1Char(':') + QString::number(option);
    else if (key == JobField::JPEGQuality || key == JobField::WebPQuality ||
             key == JobField::AVIFQuality || key == JobField::JXLQuality)
      value += QLatin1Char(':') + QualityOf(option);
    const int before = b.State.ExtrasGiven;
    b.Offer("extra", value);
    if (b.State.ExtrasGiven == before) return;  // not taken: the rest by --set
  }
}

}  // namespace

// The head (--defaults, then --output when a folder is set) comes first. The offers run in a fixed
// order, each building on the settings taken so far, and Finish must come last so its --set covers
// only what is still left.
QStringList JobCommandArguments(const JobSettings& job, const JobSettings& defaults) {
  CommandBuilder builder(job, defaults);
  QStringList head{QStringLiteral("--defaults")};
  if (!job.Text(JobField::OutputFolder).isEmpty())
    head << QStringLiteral("--output") << job.Text(JobField::OutputFolder);
  OfferResize(builder);
  OfferOutput(builder);
  OfferWatermark(builder);
  OfferNamesAndMetadata(builder);
  OfferExtras(builder);
  return head + builder.Finish();
}

// When the source folder holds every path, that folder is given; otherwise the first path's
// folder, but only if every path lies directly in it; otherwise the list is returned unchanged.
// For example, source /a with /a/x.jpg and /a/b/y.jpg gives --recursive /a.
QStringList CommandPathArguments(const QStringList& listed, const QString& sourceFolder) {
  if (listed.isEmpty()) return {};
  const auto folderOf = [](const QString& path) { return QFileInfo(path).absolutePath(); };
  QString folder = sourceFolder.isEmpty() ? QString() : QDir::cleanPath(sourceFolder);
  const auto holds = [](const QString& outer, const QString& path) {
    return path.startsWith(outer + QLatin1Char('/'));
  };
  if (folder.isEmpty() || !std::all_of(listed.cbegin(), listed.cend(),
                                       [&](const QString& p) { return holds(folder, p); })) {
    folder = folderOf(listed.first());
    if (!std::all_of(listed.cbegin(), listed.cend(),
                     [&](const QString& p) { return folderOf(p) == folder; }))
      return listed;
  }
  // In the fallback case every path shares the folder, so --recursive can only follow from the
  // source folder.
  const bool deeper = std::any_of(listed.cbegin(), listed.cend(),
                                  [&](const QString& p) { return folderOf(p) != folder; });
  return deeper ? QStringList{QStringLiteral("--recursive"), folder} : QStringList{folder};
}

// A word made only of these characters goes as it is; any other word, including an empty one, is
// single-quoted. Each ' becomes '\'' , so it's becomes 'it'\''s'.
QString BashWord(const QString& word) {
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_@%+=:,./-]+$"));
  if (plain.match(word).hasMatch()) return word;
  QString quoted = word;
  quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
  return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// Each word is quoted on its own and the words are joined with single spaces.
QString BashCommand(const QStringList& words) {
  QStringList quoted;
  for (const QString& word : words) quoted << BashWord(word);
  return quoted.join(QLatin1Char(' '));
}
