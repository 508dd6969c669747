#include "processing/check/TargetCheck.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <optional>

#include "imaging/PictureIO.h"
#include "processing/run/RunMessages.h"
#include "processing/work/DetailsLines.h"
#include "processing/work/ExtraOutputs.h"
#include "processing/work/KeptJpeg.h"
#include "processing/work/OutputNaming.h"
#include "processing/work/ResizeStep.h"
#include "processing/work/RunSettings.h"
#include "util/FileIdentity.h"
#include "util/FileNameRules.h"
#include "util/FileWrite.h"
#include "util/PathText.h"
#include "util/Trash.h"

namespace {

// A temporary file's name as the run's writes make it beside their target: its path must
// fit as well as the target's.
const QString kTemporaryNameExample = QStringLiteral(".quillomar-0123456789abcdef.tmp");

QString ActionSentence(TargetAction action) {
  switch (action) {
    case TargetAction::Write:
      return QStringLiteral("The run will write it.");
    case TargetAction::Ask:
      return QStringLiteral("The run will ask whether to replace it.");
    case TargetAction::Replace:
      return QStringLiteral("The run will replace it.");
    case TargetAction::Skip:
      return QStringLiteral("The run will skip this picture.");
    case TargetAction::Stop:
      return QStringLiteral("The run will stop at this picture.");
    case TargetAction::Fail:
      return QStringLiteral("The run will fail this picture.");
    case TargetAction::Refuse:
      return QStringLiteral("The run will not start.");
  }
  return {};
}

// The text ending with a full stop, as a sentence of a detail.
QString Sentence(const QString& text) {
  return text.endsWith(QLatin1Char('.')) ? text : text + QLatin1Char('.');
}

// A source of several frames whose output the run writes (or may write, after asking): the
// row's detail says that the output holds the first frame only.
void NoteFrames(TargetRow& row) {
  const bool writes = row.Action == TargetAction::Write || row.Action == TargetAction::Ask ||
                      row.Action == TargetAction::Replace;
  if (!writes || !row.Frames.Several()) return;
  if (row.Detail.endsWith(QLatin1Char('.'))) row.Detail.chop(1);
  row.Detail += QStringLiteral("; ") + FramesLeftOutText(row.Frames) + QLatin1Char('.');
}

// What the run does about an existing output file that is no file of its own, under answer.
TargetAction ForOtherFile(StandingAnswer answer) {
  switch (answer) {
    case StandingAnswer::Ask:
      return TargetAction::Ask;
    case StandingAnswer::ReplaceAll:
      return TargetAction::Replace;
    case StandingAnswer::SkipAll:
      return TargetAction::Skip;
    case StandingAnswer::Cancel:
      return TargetAction::Stop;
  }
  return TargetAction::Ask;
}

// The same for a file of the run (a source picture, a file it has written): the question is
// asked even after Replace All, whose answer then keeps the file.
TargetAction ForRunFile(StandingAnswer answer) {
  return answer == StandingAnswer::ReplaceAll ? TargetAction::Skip : ForOtherFile(answer);
}

// What a folder that the run would write into is like.
struct FolderFacts {
  FileNameRules Rules;
  QString Problem;  // why the run could not write into it; empty when it can
};

class Checker {
 public:
  Checker(const JobSettings& settings, const TargetCheckJob& job)
      : Settings(NormalizedForRun(settings)),
        Job(job),
        Target(OutputTargetOf(Settings)),
        FirstNumber(Settings.Int(JobField::StartNo)),
        KeepReplaced(!job.NoTrash && Settings.On(JobField::TrashReplaced)) {
    for (const ExtraOutput& extra : ExtraOutputsOf(Settings)) {
      ExtraTargets.append(ExtraOutputTarget(Target, extra));
      ExtraSettings.append(ExtraOutputSettings(Settings, extra));
    }
  }

  TargetCheck Run();

 private:
  QString StartRefusal() const;
  // Fills row for a source that the run would name; false when the run fails it first.
  bool Admitted(TargetRow& row, int* sourceType) const;
  // The sizes of the picture's outputs where they are known (the main output's first), reading
  // the picture's header only where the box alone does not decide.
  QList<QSize> OutputSizes(const QString& path) const;
  void Judge(TargetRow& row);
  // Sets row to an existing file that the run would replace, ask about or leave (action).
  void SetReplacing(TargetRow& row, TargetStatus status, TargetAction action, QString what) const;
  // The output's encoding foreseen for the settings of that output, said in the row.
  static void Foresee(TargetRow& row, int sourceType, const JobSettings& settings, int targetType);
  FolderFacts FactsOf(const QString& folder);
  QString NameRefusal(const QString& targetPath, const FileNameRules& rules) const;
  bool ByIndex() const { return !Job.ListIndices.isEmpty(); }
  // The running number of the picture at index, and the counter advanced past it, as the run
  // names and advances.
  int NumberOf(int index) const {
    return ByIndex() ? FirstNumber + Job.ListIndices[index] : Settings.Int(JobField::StartNo);
  }
  void AdvancePast(int number);
  // A picture as the detail of another one names it: by its place in the list, or in the
  // whole list (its line) for a share of a list.
  QString PictureText(int index) const {
    return ByIndex()
               ? QStringLiteral("line %1 (%2)")
                     .arg(Job.ListIndices[index] + 1)
                     .arg(FileNameOf(Job.Paths[index]))
               : QStringLiteral("picture %1 (%2)").arg(index + 1).arg(FileNameOf(Job.Paths[index]));
  }

  JobSettings Settings;
  const TargetCheckJob& Job;
  OutputTarget Target;
  int FirstNumber = 0;               // "StartNo" when the check began
  bool KeepReplaced;                 // replaced files are kept in the Trash
  QList<OutputTarget> ExtraTargets;  // of the extra sizes switched on
  QList<JobSettings> ExtraSettings;  // the settings each of them is made with
  QString Refusal;                   // the start check's, for every row
  // What a write that the destination refuses does: fail the picture, or stop the run when
  // the output folder itself cannot be written (every further picture would fail too).
  TargetAction Unwritable = TargetAction::Fail;
  QHash<QString, int> SourceByIdentity;  // FileIdentity of each listed picture: its index
  QHash<QString, int> TargetByKey;       // each target named so far: its picture's index
  QHash<QString, FolderFacts> Folders;
};

QString Checker::StartRefusal() const {
  if (!QFileInfo(Target.Folder).isDir())
    return QStringLiteral("The output folder %1 does not exist.").arg(Target.Folder);
  if (!Job.InPlace && IsSameFile(Job.SourceFolder, Target.Folder))
    return QStringLiteral("The output folder %1 is the source folder.").arg(Target.Folder);
  return OutputCollisionMessage(Settings);
}

TargetCheck Checker::Run() {
  TargetCheck check;
  Refusal = StartRefusal();
  if (Refusal.isEmpty() && !CanWriteInFolder(Target.Folder)) Unwritable = TargetAction::Stop;
  SourceByIdentity.reserve(Job.Paths.size());
  TargetByKey.reserve(Job.Paths.size());
  for (int i = 0; i < Job.Paths.size(); ++i) {
    const QString identity = FileIdentity(Job.Paths[i]);
    if (!identity.isEmpty() && !SourceByIdentity.contains(identity))
      SourceByIdentity.insert(identity, i);
  }
  check.Rows.reserve(Job.Paths.size());
  for (int i = 0; i < Job.Paths.size(); ++i) {
    TargetRow row;
    row.Index = i;
    row.Source = Job.Paths[i];
    int sourceType = 0;
    QList<TargetRow> rows;
    if (Admitted(row, &sourceType)) {
      // The run's own naming, with the counter as the run would have advanced it by now (or
      // the start number plus the index in the whole list); the extra sizes share the
      // picture's number.
      const int number = NumberOf(i);
      row.Target =
          OutputPathFor(Target, Settings, Job.SourceFolder, row.Source, sourceType, number);
      if (Settings.On(JobField::RenameChecked)) AdvancePast(number);
      const QList<QSize> sizes = OutputSizes(row.Source);
      Judge(row);
      NoteFrames(row);
      row.OutputSize = sizes[0];
      Foresee(row, sourceType, Settings, Target.FileType);
      rows.append(row);
      for (int e = 0; e < ExtraTargets.size(); ++e) {
        TargetRow extra;
        extra.Index = i;
        extra.Source = row.Source;
        extra.Frames = row.Frames;
        extra.Target = OutputPathFor(ExtraTargets[e], Settings, Job.SourceFolder, row.Source,
                                     sourceType, number);
        Judge(extra);
        NoteFrames(extra);
        extra.OutputSize = sizes[e + 1];
        Foresee(extra, sourceType, ExtraSettings[e], ExtraTargets[e].FileType);
        rows.append(std::move(extra));
      }
    } else {
      rows.append(row);
    }
    for (TargetRow& each : rows) {
      ++check.Counts[static_cast<int>(each.Status)];
      if (each.Problem()) ++check.Problems;
      check.Rows.append(std::move(each));
    }
  }
  check.NextStartNo = Settings.Int(JobField::StartNo);
  check.Pictures = static_cast<int>(Job.Paths.size());
  return check;
}

void Checker::AdvancePast(int number) {
  Settings.AdvanceStartNo();
  // Numbered by index, past the numbers of the pictures before that failed or belong to other
  // shares; at the top of its range the counter stays.
  while (ByIndex() && Settings.Int(JobField::StartNo) <= number) {
    const int before = Settings.Int(JobField::StartNo);
    Settings.AdvanceStartNo();
    if (Settings.Int(JobField::StartNo) == before) break;
  }
}

bool Checker::Admitted(TargetRow& row, int* sourceType) const {
  const QString& path = row.Source;
  QString reason;
  const QFileInfo info(path);
  if (!info.isFile()) {
    reason = MissingFileReason(path);
  } else if (!CanReadExtension(path)) {
    reason = ExtensionOf(path).toUpper() + QStringLiteral(" files are not supported.");
  } else {
    *sourceType = ContentFileType(path, &row.Frames);
    if (*sourceType != 0) return true;
    reason = info.size() == 0 ? QStringLiteral("The file %1 is empty.").arg(path)
                              : QStringLiteral("Cannot open %1.").arg(path);
  }
  row.Status = TargetStatus::Unreadable;
  row.Action = TargetAction::Fail;
  row.Detail = Sentence(reason) + QLatin1Char(' ') + ActionSentence(row.Action);
  return false;
}

QList<QSize> Checker::OutputSizes(const QString& path) const {
  QList<QSize> sizes;
  std::optional<HeaderFacts> facts;
  const auto sizeFor = [&](const JobSettings& settings, bool neverEnlarge) {
    QSize size = PredictedOutputSize(settings, nullptr, neverEnlarge);
    // A trim makes the size depend on the pixels, which the check does not read.
    const bool trims =
        settings.On(JobField::ResizeChecked) && settings.Int(JobField::TrimBorders) > 0;
    if (!size.isValid() && !trims) {
      if (!facts) facts = ReadHeaderFacts(path);
      size = PredictedOutputSize(settings, &*facts, neverEnlarge);
    }
    return size;
  };
  sizes.append(sizeFor(Settings, false));
  for (const JobSettings& extra : ExtraSettings) sizes.append(sizeFor(extra, true));
  return sizes;
}

void Checker::Judge(TargetRow& row) {
  const auto set = [&row](TargetStatus status, TargetAction action, const QString& what) {
    row.Status = status;
    row.Action = action;
    row.Detail = what + QLatin1Char(' ') + ActionSentence(action);
  };
  if (!Refusal.isEmpty()) {
    set(TargetStatus::FolderProblem, TargetAction::Refuse, Refusal);
    return;
  }
  const QString folder = FolderOf(row.Target);
  const FolderFacts facts = FactsOf(folder);
  if (!facts.Problem.isEmpty()) {
    set(TargetStatus::FolderProblem, Unwritable, facts.Problem);
    return;
  }
  const QString refusal = NameRefusal(row.Target, facts.Rules);
  if (!refusal.isEmpty()) {
    set(TargetStatus::InvalidName, TargetAction::Fail, refusal);
    return;
  }
  // Later pictures meet what earlier ones wrote: the first picture of a name keeps it.
  const QString key = folder + NameKey(FileNameOf(row.Target), facts.Rules);
  const auto earlier = TargetByKey.constFind(key);
  if (earlier != TargetByKey.cend()) {
    row.Other = *earlier;
    set(TargetStatus::Collides, ForRunFile(Job.Answer),
        QStringLiteral("The target is also that of %1.").arg(PictureText(row.Other)));
    return;
  }
  TargetByKey.insert(key, row.Index);

  const QFileInfo existing(row.Target);
  if (!existing.exists()) {
    row.Detail = QStringLiteral("New file.");
    return;
  }
  const auto source = SourceByIdentity.constFind(FileIdentity(row.Target));
  if (source != SourceByIdentity.cend()) {
    row.Other = *source;
    const bool own = IsSameFile(row.Target, row.Source);
    if (own) row.Other = row.Index;
    SetReplacing(
        row, TargetStatus::SourcePicture,
        own && Job.InPlace ? TargetAction::Replace : ForRunFile(Job.Answer),
        own ? QStringLiteral("The target is the picture's own source file.")
            : QStringLiteral("The target is the source file of %1.").arg(PictureText(row.Other)));
    return;
  }
  if (existing.isDir()) {
    set(TargetStatus::Exists, TargetAction::Fail, QStringLiteral("A folder of that name exists."));
    return;
  }
  SetReplacing(row, TargetStatus::Exists, ForOtherFile(Job.Answer),
               QStringLiteral("The file exists."));
}

void Checker::SetReplacing(TargetRow& row, TargetStatus status, TargetAction action,
                           QString what) const {
  // A file that the run keeps in the Trash before replacing it is not replaced when the Trash
  // refuses it: the picture fails.
  if (KeepReplaced && (action == TargetAction::Replace || action == TargetAction::Ask)) {
    const QString refusal = TrashRefusal(row.Target);
    if (!refusal.isEmpty()) {
      what += QLatin1Char(' ') + refusal + QStringLiteral(", so it cannot be replaced.");
      if (action == TargetAction::Replace) action = TargetAction::Fail;
    }
  }
  row.Status = status;
  row.Action = action;
  row.Detail = what + QLatin1Char(' ') + ActionSentence(action);
}

void Checker::Foresee(TargetRow& row, int sourceType, const JobSettings& settings, int targetType) {
  const ForeseenEncoding foreseen = ForeseeEncoding(row.Source, sourceType, settings, targetType);
  row.Encoding = EncodingText(foreseen.Encoding);
  row.EncodingReason = foreseen.Reason;
  // Said in words where a JPEG source could keep its data.
  if (foreseen.Encoding != OutputEncoding::Reencoded || !foreseen.Reason.isEmpty()) {
    row.Detail += QStringLiteral(" Output: ") + row.Encoding;
    if (!foreseen.Reason.isEmpty()) row.Detail += QStringLiteral(" (") + foreseen.Reason + ')';
    row.Detail += QLatin1Char('.');
  }
  // The size of a limited output is known only once it is encoded.
  row.LimitKB = settings.Int(JobField::MaxFileKB);
  if (row.LimitKB > 0)
    row.Detail +=
        QStringLiteral(" Kept under %1 KB (the size is known only when written).").arg(row.LimitKB);
}

FolderFacts Checker::FactsOf(const QString& folder) {
  const auto known = Folders.constFind(folder);
  if (known != Folders.cend()) return *known;
  FolderFacts facts;
  // The run makes the missing sub-folders: the nearest folder that exists must take them.
  QString existing = QDir::cleanPath(folder);
  while (!QFileInfo::exists(existing)) {
    const QString parent = QFileInfo(existing).path();
    if (parent == existing) break;
    existing = parent;
  }
  const QFileInfo info(existing);
  const bool isTarget = WithTrailingBackslash(existing) == folder;
  if (!info.isDir()) {
    facts.Problem =
        QStringLiteral("%1 is a file, so the folder %2 cannot be made.").arg(existing, folder);
  } else {
    facts.Rules = FileNameRulesAt(existing);
    if (!CanWriteInFolder(existing))
      facts.Problem = isTarget ? QStringLiteral("The folder %1 cannot be written to.").arg(folder)
                               : QStringLiteral(
                                     "The folder %1 cannot be made: %2 cannot be "
                                     "written to.")
                                     .arg(folder, WithTrailingBackslash(existing));
  }
  Folders.insert(folder, facts);
  return facts;
}

QString Checker::NameRefusal(const QString& targetPath, const FileNameRules& rules) const {
  // The sub-folders the run mirrors are made too, each under its own name.
  const QString relative = targetPath.mid(Target.Folder.size());
  for (const QString& part : relative.split(PathSeparator(), Qt::SkipEmptyParts)) {
    const QString reason = RefusedNameReason(part, rules);
    if (!reason.isEmpty()) return reason;
  }
  QString reason = RefusedPathReason(targetPath, rules);
  if (reason.isEmpty())
    reason = RefusedPathReason(FolderOf(targetPath) + kTemporaryNameExample, rules);
  return reason;
}

QString Escaped(const QString& field) {
  QString text;
  text.reserve(field.size());
  for (const QChar c : field) {
    switch (c.unicode()) {
      case '\\':
        text += QStringLiteral("\\\\");
        break;
      case '\t':
        text += QStringLiteral("\\t");
        break;
      case '\n':
        text += QStringLiteral("\\n");
        break;
      case '\r':
        text += QStringLiteral("\\r");
        break;
      default:
        text += c;
    }
  }
  return text;
}

QString CsvField(const QString& field) {
  if (!field.contains(QLatin1Char(',')) && !field.contains(QLatin1Char('"')) &&
      !field.contains(QLatin1Char('\n')) && !field.contains(QLatin1Char('\r')))
    return field;
  QString quoted = field;
  quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

}  // namespace

TargetCheck CheckTargets(const JobSettings& settings, const TargetCheckJob& job) {
  return Checker(settings, job).Run();
}

QString TargetStatusKey(TargetStatus status) {
  static const char* const kKeys[kTargetStatusCount] = {
      "new", "exists", "collides", "source", "invalid-name", "folder", "unreadable", "done"};
  return QString::fromLatin1(kKeys[static_cast<int>(status)]);
}

QString TargetActionKey(TargetAction action) {
  static const char* const kKeys[] = {"write", "ask", "replace", "skip", "stop", "fail", "refuse"};
  return QString::fromLatin1(kKeys[static_cast<int>(action)]);
}

QString TargetStatusCaption(TargetStatus status) {
  static const char* const kCaptions[kTargetStatusCount] = {
      "New file",     "Exists", "Collides",   "Source picture",
      "Invalid name", "Folder", "Unreadable", "Done"};
  return QString::fromLatin1(kCaptions[static_cast<int>(status)]);
}

QString TargetCountsText(const TargetCheck& check) {
  // Singular and plural of each status's part.
  static const char* const kParts[kTargetStatusCount][2] = {
      {"%1 new file", "%1 new files"},
      {"%1 exists", "%1 exist"},
      {"%1 collides with another picture's target", "%1 collide with other pictures' targets"},
      {"%1 is a source picture", "%1 are source pictures"},
      {"%1 invalid name", "%1 invalid names"},
      {"%1 has a destination folder problem", "%1 have a destination folder problem"},
      {"%1 unreadable source", "%1 unreadable sources"},
      {"%1 written by an earlier run", "%1 written by earlier runs"}};
  // A picture with extra sizes has a row for each of its outputs.
  const int pictures = check.Pictures;
  QStringList parts;
  for (int s = 0; s < kTargetStatusCount; ++s) {
    const int n = check.Counts[s];
    if (n > 0) parts << QString::fromLatin1(kParts[s][n == 1 ? 0 : 1]).arg(n);
  }
  QString text =
      pictures == 1 ? QStringLiteral("1 picture") : QStringLiteral("%1 pictures").arg(pictures);
  // The counts are of files: said apart from the pictures when there are more files than that.
  int files = 0;
  for (const int n : check.Counts) files += n;
  if (files != pictures)
    text += files == 1 ? QStringLiteral(", 1 file") : QStringLiteral(", %1 files").arg(files);
  if (!parts.isEmpty()) text += QStringLiteral(": ") + parts.join(QStringLiteral(", "));
  return text + QLatin1Char('.');
}

QString TargetCheckLine(const TargetRow& row) {
  return Escaped(row.Source) + QLatin1Char('\t') + Escaped(row.Target) + QLatin1Char('\t') +
         TargetStatusKey(row.Status) + QLatin1Char('\t') + Escaped(row.Detail);
}

QByteArray TargetCheckJson(const TargetRow& row, int listIndex) {
  QJsonObject line{{QStringLiteral("source"), row.Source},
                   {QStringLiteral("output"), row.Target},
                   {QStringLiteral("status"), TargetStatusKey(row.Status)},
                   {QStringLiteral("action"), TargetActionKey(row.Action)},
                   {QStringLiteral("detail"), row.Detail},
                   {QStringLiteral("problem"), row.Problem()}};
  if (row.Other >= 0) line.insert(QStringLiteral("other"), row.Other + 1);
  if (listIndex >= 0) line.insert(QStringLiteral("index"), listIndex);
  if (row.Frames.Several()) line.insert(QStringLiteral("frames"), row.Frames.Count);
  if (row.OutputSize.isValid()) {
    line.insert(QStringLiteral("width"), row.OutputSize.width());
    line.insert(QStringLiteral("height"), row.OutputSize.height());
  }
  if (!row.Encoding.isEmpty()) line.insert(QStringLiteral("encoding"), row.Encoding);
  if (!row.EncodingReason.isEmpty())
    line.insert(QStringLiteral("encoding_reason"), row.EncodingReason);
  if (row.LimitKB > 0) line.insert(QStringLiteral("max_kb"), row.LimitKB);
  return QJsonDocument(line).toJson(QJsonDocument::Compact);
}

QByteArray TargetCheckCsv(const QList<TargetRow>& rows) {
  QString text = QStringLiteral("Picture,Source,Target,Status,Detail,Size\r\n");
  for (const TargetRow& row : rows)
    text += QString::number(row.Index + 1) + QLatin1Char(',') + CsvField(row.Source) +
            QLatin1Char(',') + CsvField(row.Target) + QLatin1Char(',') +
            CsvField(TargetStatusCaption(row.Status)) + QLatin1Char(',') + CsvField(row.Detail) +
            QLatin1Char(',') + TargetSizeText(row) + QStringLiteral("\r\n");
  return text.toUtf8();
}

QString TargetSizeText(const TargetRow& row) {
  if (!row.OutputSize.isValid()) return {};
  return QStringLiteral("%1 x %2").arg(row.OutputSize.width()).arg(row.OutputSize.height());
}
