#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Which file or folder a path names, whatever its spelling: "a/../a", "a/./", "a//", a
// relative path or a symbolic link all name the same folder as "a". Compare these keys, never
// the path texts, wherever writing to one path could destroy what is read from the other.

// An opaque key of the file or folder at path (symbolic links followed): equal keys name one
// and the same file or folder. Empty when path names nothing that can be examined (missing,
// or a name the system cannot take).
QString FileIdentity(const QString& path);

// Whether both paths name one existing file or folder.
bool IsSameFile(const QString& a, const QString& b);

// What a regular file holds at one moment: its size, its modification time and a hash of its
// content. A run records it for each file it writes and each file it keeps in the Trash, and
// undo touches a file only while it still matches.
struct ContentIdentity {
  qint64 Size = -1;
  qint64 MTimeMs = 0;  // milliseconds since 1970
  QByteArray Sha256;   // hex; empty when the content could not be read
};

// The SHA-256 of the content of the file at path (hex); empty when it cannot be read.
QByteArray ContentSha256(const QString& path);

// The identity of the regular file at path; nullopt when path names no regular file (missing,
// a folder, or a symbolic link, which is not followed).
std::optional<ContentIdentity> ReadContentIdentity(const QString& path);
