#pragma once

#include <QString>

// Which file or folder a path names, whatever its spelling: "a/../a", "a/./", "a//", a
// relative path or a symbolic link all name the same folder as "a". Compare these keys, never
// the path texts, wherever writing to one path could destroy what is read from the other.

// An opaque key of the file or folder at path (symbolic links followed): equal keys name one
// and the same file or folder. Empty when path names nothing that can be examined (missing,
// or a name the system cannot take).
QString FileIdentity(const QString& path);

// Whether both paths name one existing file or folder.
bool IsSameFile(const QString& a, const QString& b);
