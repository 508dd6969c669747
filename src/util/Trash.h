#pragma once

#include <QString>

#include "util/Errors.h"

// The desktop Trash (the freedesktop.org layout): files/NAME holds a trashed file and
// info/NAME.trashinfo its original path and the time it was trashed, so that a file manager
// lists it and can put it back.
//
// Which Trash: the home Trash ($XDG_DATA_HOME/Trash, ~/.local/share/Trash by default) for a
// file on the same file system; otherwise the Trash at the top of the file's own volume,
// $topdir/.Trash/$uid when the administrator made $topdir/.Trash (a real folder with the sticky
// bit), else $topdir/.Trash-$uid. A file is never copied to another file system to be trashed:
// when its volume's Trash cannot be made, KeepInTrash refuses.

// A Trash that cannot be made or written, or a file that cannot be kept there. The text names
// the file and the reason: "Cannot keep /out/a.jpg in the Trash: cannot create
// /media/stick/.Trash-1000: Permission denied".
class TrashError : public QuillomarError {
 public:
  TrashError(const QString& path, const QString& reason);
};

// A file kept in the Trash.
struct TrashedFile {
  QString FilePath;  // <trash>/files/NAME
  QString InfoPath;  // <trash>/info/NAME.trashinfo
};

// The Trash folder (ending with "/") for the file at path, its files/ and info/ folders created
// (private to the user) when missing. Throws TrashError.
QString TrashFolderFor(const QString& path);

// Keeps the file at path in the Trash without taking it away: files/NAME becomes a second hard
// link to it (on a file system without hard links, a complete copy with its permissions and
// times), and info/NAME.trashinfo records path. NAME is the file's name, or "stem.N.ext" when
// the Trash has that name already. The file at path is not changed, so replacing it afterwards
// by a rename leaves the old content in the Trash. Throws TrashError; nothing is left in the
// Trash then.
TrashedFile KeepInTrash(const QString& path);

// Why KeepInTrash would refuse the file at path now, as its TrashError text ("Cannot keep
// /out/a.jpg in the Trash: ..."), by the same rules and without making or writing anything: a
// Trash that cannot be made or written into, or a file that can be neither linked nor read
// (another user's file that this one cannot read). Empty when it would keep the file, as far
// as can be told before (a disk that fills up meanwhile is not foreseen).
QString TrashRefusal(const QString& path);

// Puts a file kept by KeepInTrash back at path, replacing whatever has that name (by a rename
// where it can, so that path never names no file), and removes its .trashinfo. Throws
// TrashError when the kept file cannot be moved; path is unchanged then.
void RestoreFromTrash(const TrashedFile& kept, const QString& path);

// Takes a kept file out of the Trash for good (its files/ entry and its .trashinfo), for a file
// that the Trash holds a second link of while path still names it. Errors are ignored.
void DropFromTrash(const TrashedFile& kept);

// What a Trash entry named by a record (a run's journal) is now, for the file that was at
// originalPath.
enum class TrashEntryState {
  Holds,          // the entry is there, and its .trashinfo names originalPath
  Gone,           // no file at the entry's place (the Trash was emptied, or the file restored)
  OtherFile,      // the place holds another file now: its .trashinfo is missing or names
                  // another path, or the entry is not a regular file
  NotATrashEntry  // the names are not those of a Trash entry: not <Trash>/files/NAME with
                  // <Trash>/info/NAME.trashinfo, both absolute and without "." or ".." steps,
                  // in a Trash folder ("Trash" of a data folder, or a volume's ".Trash-UID" or
                  // ".Trash/UID" of this user)
};

// Checks kept against the file that was at originalPath (absolute): only an entry that Holds
// may be put back or dropped. Reads the .trashinfo (its Path, percent-encoded, absolute or, in
// a volume's Trash, relative to the volume's top folder); touches nothing.
TrashEntryState CheckTrashEntry(const TrashedFile& kept, const QString& originalPath);
