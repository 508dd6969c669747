#pragma once

#include <QString>
#include <QStringList>

// The order in which the program lists the files of a folder and the named settings: by name,
// as file managers and file dialogs show them. Runs of digits compare by their value ("p383"
// before "p1283", "IMG_9" before "IMG_10"); the rest by the Unicode Collation Algorithm's
// default order (ICU's root collation, through QCollator), without regard to letter case.
// The collation is the same whatever language the system is set to, so that a folder gives
// the same list, and so the same running numbers and the same shares of a list, on every
// machine and in every run. Names the collation finds equal ("p01" and "p1", "a.jpg" and
// "A.jpg") are ordered by their UTF-16 code units, so that the order is total and never depends
// on the order the names came in.

// Negative when a comes before b, 0 when a and b are the same text, positive otherwise.
int CompareNames(const QString& a, const QString& b);

// Sorts names in that order.
void SortNames(QStringList& names);

// Sorts the paths of one folder listing (all below one folder, with "/" or the platform's
// separator): the files of shallower folders first, the folder's own files before those of
// its sub-folders, and at each depth by the names of the folders from the top down, then by
// the file's name; each name compares as CompareNames compares it. That is the breadth-first
// order of a scan that takes each folder's sub-folders and files by name.
void SortFolderListing(QStringList& paths);
