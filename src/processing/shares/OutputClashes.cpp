#include "processing/shares/OutputClashes.h"

#include "processing/work/ExtraOutputs.h"
#include "util/PathText.h"

OutputClashes::OutputClashes(const JobSettings& settings, const QString& sourceFolder,
                             const Shard& share)
    : Settings(settings), SourceFolder(sourceFolder), Share(share) {
  Target = OutputTargetOf(settings);
  Folder = Target.Folder;
  Target.Folder.clear();
  for (const ExtraOutput& extra : ExtraOutputsOf(settings))
    ExtraTargets.append(ExtraOutputTarget(Target, extra));
  FirstNumber = settings.Int(JobField::StartNo);
}

bool OutputClashes::Possible(const JobSettings& settings) {
  if (!settings.On(JobField::RenameChecked)) return true;
  const QString mask = settings.Text(JobField::RnMask);
  return !mask.contains(QLatin1Char('#')) || mask.contains(QStringLiteral("{filename}")) ||
         mask.contains(QStringLiteral("{ext}"));
}

QString OutputClashes::Foreseen(const ListEntry& entry) const {
  return Folder + OutputPathFor(Target, Settings, SourceFolder, entry.Path,
                                SourceType(entry, Target), FirstNumber + entry.Index);
}

QStringList OutputClashes::ForeseenOutputs(const ListEntry& entry) const {
  QStringList paths{Foreseen(entry)};
  for (const OutputTarget& target : ExtraTargets)
    paths << Folder + OutputPathFor(target, Settings, SourceFolder, entry.Path,
                                    SourceType(entry, target), FirstNumber + entry.Index);
  return paths;
}

void OutputClashes::See(const ListEntry& entry) {
  if (!entry.Problem.isEmpty()) return;
  // Every entry lies in the source folder when there is one, so two entries share the
  // sub-folder below the destination exactly when they share their folder: the key names the
  // folder, and the name is made without the look at the disk that the sub-folder takes.
  const QString name = OutputPathFor(Target, Settings, QString(), entry.Path,
                                     SourceType(entry, Target), FirstNumber + entry.Index);
  const size_t key = qHash(SourceFolder.isEmpty() ? name : FolderOf(entry.Path) + name);
  const auto first = FirstOf.constFind(key);
  if (first == FirstOf.cend()) {
    FirstOf.insert(key, entry.Index);
    return;
  }
  if (Share.Takes(entry.Index) && !Share.Takes(*first)) Clashes.insert(entry.Index, *first);
}

int OutputClashes::SourceType(const ListEntry& entry, const OutputTarget& target) const {
  const bool same = ExtensionOf(entry.Path).compare(target.Extension, Qt::CaseInsensitive) == 0;
  return same ? target.FileType : -1;
}
