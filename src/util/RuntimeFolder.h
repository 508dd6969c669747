#pragma once

#include <QString>

// The user's private runtime folder: where the program keeps what other users must neither read
// nor plant (the window's single-instance socket). On Unix it is the session's XDG_RUNTIME_DIR
// when that folder is private, else the folder "runtime-UID" in the temporary folder, made by
// the program and checked in the same way. Elsewhere there is no such folder.

struct RuntimeFolder {
  QString Path;     // without a trailing separator; empty when there is no private folder
  QString Problem;  // why there is none, in words for the user; empty when Path is set
};

// Why path is not a private folder of this user: a missing entry, a symbolic link or anything
// but a folder, a folder owned by another user, or one whose mode is not 0700 (others may
// enter, read or write it). Empty for a private folder. The entry itself is examined, not where
// a link leads.
QString PrivateFolderProblem(const QString& path);

// The private runtime folder: xdgRuntimeDir when it is set and private; otherwise
// tempDir + "/runtime-UID", which is made with mode 0700 when it is missing and then taken only
// when it is private. Path is empty, and Problem says why, when neither can be taken.
RuntimeFolder PrivateRuntimeFolder(const QString& xdgRuntimeDir, const QString& tempDir);

// The same for this process: XDG_RUNTIME_DIR and QDir::tempPath().
RuntimeFolder PrivateRuntimeFolder();
