#pragma once

#include <QIODevice>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

// A list of pictures given as a file of paths, and the share of such a list (or of any list)
// that one process of several takes.

// Share K of N: the pictures whose index i in the whole list has i mod N = K.
struct Shard {
  int K = 0;
  int N = 1;
  bool Takes(qint64 index) const { return index % N == K; }
};

// "K/N" with 0 <= K < N (decimal, no sign, no blanks); nothing for anything else.
std::optional<Shard> ParseShard(const QString& text);

// The longest line of a list that can name a file: the longest path the system takes
// (PATH_MAX on Linux, 4096 bytes with its final NUL; Windows paths are shorter). A longer line
// is a bad line, and no more of it than this is ever held in memory.
constexpr qsizetype kLongestListLine = 4096;

// One entry of a path list.
struct ListEntry {
  int Index = 0;    // its place in the whole list, from 0
  QString Path;     // absolute and clean; for an entry with a Problem, the text as far as it
                    // could be decoded (a NUL byte as U+FFFD, a line too long cut short), never
                    // to be handed to a file function
  QString Problem;  // why the entry names no picture of the run (an empty line, a line longer
                    // than any path, a NUL byte, a name not valid in the system's encoding, a
                    // path outside the base folder); empty for a usable entry
  // Empty lines that follow one another in the share are kept as one entry, so that a list of
  // nothing but separators takes no memory per line: it stands for Count lines, at Index,
  // Index + Step, ... (Step is the number of shares). Every other entry is one line.
  int Count = 1;
  int Step = 1;

  // Line k (0 <= k < Count) of the entry, with its own index and problem.
  ListEntry Line(int k) const;
};

// The problem of the empty line at index of the list: "Line N of the list is empty."
QString EmptyLineProblem(int index);

// How a list is read.
struct ListFormat {
  char Separator = '\n';  // '\n' (a '\r' before it is dropped) or '\0'
  QString Base;           // with the final separator: entries must lie below it; may be empty
  QString WorkingFolder;  // relative entries are taken from it
};

// The entries of the share, in list order, and the length of the whole list.
struct PathList {
  QList<ListEntry> Entries;
  int Total = 0;
};

// Reads the list from device to its end, one entry per separator; a last entry without its
// separator counts, an empty one after the last separator does not. Only the entries of shard
// are kept; every entry of the whole list but its empty lines is passed to everyEntry when it
// is set (before its share is looked at). Reads in blocks of a megabyte and holds at most
// kLongestListLine + 1 bytes of a line, so memory stays bounded whatever the device holds (a
// file without a separator, /dev/zero): no picture is opened and nothing but the share is kept.
// Throws QuillomarError when the device cannot be read, or when the list has more lines than
// an int can number.
PathList ReadPathList(QIODevice& device, const ListFormat& format, const Shard& shard,
                      const std::function<void(const ListEntry&)>& everyEntry = {});

// The share of a list of paths, each with its index in the whole list.
PathList ShareOf(const QStringList& paths, const Shard& shard);
