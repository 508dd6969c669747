#pragma once

#include <QString>

// What a file system takes as a file name, so that a name it would refuse is found before
// anything is written.
struct FileNameRules {
  // The longest name of one folder entry: bytes of the name as the system encodes it, or
  // UTF-16 units where the file system stores names that way (WindowsNames).
  int MaxNameLength = 255;
  // The longest path the system takes, in bytes, its end included.
  int MaxPathBytes = 4096;
  // The names of Windows file systems (FAT, exFAT, NTFS): no < > : " / \ | ? * or control
  // characters, no final dot or blank, no device names (CON, NUL, COM1, ...), and letter case
  // does not tell names apart.
  bool WindowsNames = false;
};

// The rules of the file system that holds folder, which must exist (the limits the system
// reports for it, and the kind of file system). The platform's usual rules when it cannot be
// examined.
FileNameRules FileNameRulesAt(const QString& folder);

// Why a file system with rules would refuse name (one folder entry, without separators): too
// long, a character it does not take, a name it keeps for devices, or a name that cannot be
// written in the system's encoding. Empty when it takes the name.
QString RefusedNameReason(const QString& name, const FileNameRules& rules);

// Why the system would refuse path as a whole (too long); empty when it takes it.
QString RefusedPathReason(const QString& path, const FileNameRules& rules);

// A key under which two names of one folder of such a file system are one file: the name
// itself, or its case-folded form where letter case does not tell names apart.
QString NameKey(const QString& name, const FileNameRules& rules);
