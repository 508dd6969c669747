#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include "processing/shares/PathList.h"
#include "processing/work/OutputNaming.h"
#include "settings/JobSettings.h"

// Finds the pictures of a share whose output another share writes: two entries of the list
// whose outputs have one name can only be kept apart within one process (the run's checks of
// the files it wrote), so the later one is left when the earlier belongs to another share. The
// name is foreseen by OutputPathFor without opening the picture: a source with the output
// format's extension is taken to keep it, any other to get the format's extension (so "a.jpeg"
// and "a.jpg" with a JPEG output count as one name: the foresight errs on the safe side).
class OutputClashes {
 public:
  // sourceFolder: the folder whose sub-folders are mirrored (every entry lies in it), or empty.
  OutputClashes(const JobSettings& settings, const QString& sourceFolder, const Shard& share);

  // Whether two entries may get one output name. Not when every name carries the running
  // number of the template (a "#" run), which differs from entry to entry, and no part of the
  // source name takes part in it.
  static bool Possible(const JobSettings& settings);

  // Looks at the next entry of the whole list (in list order).
  void See(const ListEntry& entry);

  // The output path foreseen for the entry.
  QString Foreseen(const ListEntry& entry) const;
  // The paths foreseen for each of the entry's outputs: the main output's, then each extra
  // size's (ExtraOutputs.h) in the order the run writes them.
  QStringList ForeseenOutputs(const ListEntry& entry) const;

  // Index of an entry of the share -> index of the earlier entry of another share that
  // takes its name.
  QHash<int, int> Clashes;

 private:
  int SourceType(const ListEntry& entry, const OutputTarget& target) const;

  QString Folder;
  JobSettings Settings;
  QString SourceFolder;
  Shard Share;
  OutputTarget Target;               // without its folder
  QList<OutputTarget> ExtraTargets;  // the same for the extra sizes switched on
  int FirstNumber = 0;
  QHash<size_t, int> FirstOf;
};
