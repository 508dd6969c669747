#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class PictureListModel;

// A folder that a scan could not list, and the system's reason ("Permission denied").
struct UnreadableFolder {
  QString Path;
  QString Reason;
};

// "Cannot read the folder PATH: REASON"
QString UnreadableFolderText(const UnreadableFolder& folder);

// The files of folder (and of its sub-folders when includeSubfolders) that pass filter, as
// folder + separator + name (hidden files included): the folder's own files first, then those of
// its sub-folders level by level, the folders and the files of each by name (SortFolderListing
// in util/NameOrder.h: numbers by their value, letter case aside), whatever order the file
// system keeps them in.
//
// The filter "*.*" passes every file; any other filter passes the files whose lower-case
// extension (from the last "." of the name, the dot included; empty when there is none)
// equals the filter without its first character, in lower case. Sub-folders whose names begin
// with "." are not entered, nor are symbolic links to folders (a link could lead back up the
// tree and make the scan endless). A folder that cannot be listed (a sub-folder the user may
// not read, a path too long for the system) contributes nothing, and is added to unreadable
// when it is given, in the order met (folder itself included). Files whose names hold bytes
// that are not valid in the system's encoding are listed with U+FFFD for those bytes: no file
// answers to such a path, and IsMissingPicture tells them apart.
//
// stopRequested, when given, is asked before each entry; when it answers true the scan ends
// at once with the files found so far (a scan of a large tree off the window thread stops
// when the user aborts).
QStringList ScanFolder(const QString& folder, const QString& filter, bool includeSubfolders,
                       const std::function<bool()>& stopRequested = {},
                       QList<UnreadableFolder>* unreadable = nullptr);

// The message for a folder scan that finds no picture: "No pictures matching FILTER in
// FOLDER" (", or in its sub-folders" added when they were searched).
QString NoPicturesText(const QString& folder, const QString& filter, bool includeSubfolders);

// The message of a folder scan that the window shows when it is done: that it found no
// picture (NoPicturesText, when foundNone), then the folders it could not read (lines of
// UnreadableFolderText, at most 12 of them and how many more); empty when there is nothing to
// say.
QString ScanNoticeText(const QString& folder, const QString& filter, bool includeSubfolders,
                       bool foundNone, const QStringList& unreadableLines);

// What a drop (or a later start of the program handing its paths over) gives the list.
struct DroppedPictures {
  QStringList Paths;       // the files to add, in order
  QStringList PassedOver;  // one line for each dropped item that gives nothing, saying why
};

// The paths of a drop made ready for AddPictures: a dropped file as it is; in place of a dropped
// folder, the files ScanFolder finds in it with filter (and in its sub-folders when
// includeSubfolders). Passed over, each with a line naming it and why: a file that is not there,
// a file of a type the reader does not read, a folder holding no file of a readable type that
// filter passes (NoPicturesText), and each folder the scan could not read
// (UnreadableFolderText). stopRequested is handed on to ScanFolder.
DroppedPictures ExpandDrop(const QStringList& paths, const QString& filter, bool includeSubfolders,
                           const std::function<bool()>& stopRequested = {});

// Whether path is a file that the list could take: it exists, is not a folder, and the
// picture reader can read files with its extension (any letter case).
bool IsPictureFile(const QString& path);

// Whether AddPictures accepts path for list: an existing file (not a folder), not yet in the
// list, with an extension the picture reader can read (any letter case).
bool AcceptsPicture(const PictureListModel& list, const QString& path);

// Whether path stands for a picture that AcceptsPicture turns away only because no file answers
// to it: its extension is readable, but it names no existing file. Such are a file named on the
// command line that does not exist (or a link to nothing), and a file that ScanFolder lists under a
// name holding bytes that are not valid in the system's encoding (the name, shown with U+FFFD in
// their place, cannot be handed back to the system). A run that is given such a path reports it as
// failed, with the reason, instead of dropping it in silence.
bool IsMissingPicture(const QString& path);

// What the loading display offers to AddPictures; every member may be empty.
struct AddPicturesHooks {
  std::function<void()> ProcessPendingEvents;  // let the window run; Abort is noticed here
  std::function<bool()> AbortRequested;        // tested before each path
  // After each accepted path: the percent ProgressPercent(i, n) and the label
  // "Loading pictures. Please wait... [i+1 / n]".
  std::function<void(int percent, const QString& label)> Progress;
};

// Appends a row, with the facts of the file's header, for every accepted path in order. An
// abort keeps the rows added so far; an error while handling a path ends the loop silently.
// Returns the number of rows added.
int AddPictures(PictureListModel& list, const QStringList& paths,
                const AddPicturesHooks& hooks = {});
