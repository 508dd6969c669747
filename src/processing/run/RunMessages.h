#pragma once

#include <QString>
#include <QStringList>

#include "processing/run/BatchHost.h"

// The refusals and the completion question of a run, as the user sees them.
// The refusal of a run whose output folder does not exist, naming the folder.
QString NoOutputFolderMessage(const QString& folder);
// The offer, in the window, to create the missing output folder.
QString CreateOutputFolderQuestion(const QString& folder);
// The refusal when that folder could not be created.
QString OutputFolderNotCreatedMessage(const QString& folder);
extern const QString kSameAsSourceMessage;
extern const QString kRunFinishedQuestion;

// The question at the end of a completed run over pictureCount pictures. failed and damaged hold
// a line each ("NAME: why") for the pictures that could not be processed and for those written
// from damaged files; when there are any, they stand between the question's two sentences (at
// most ten, then how many more), so that a run which left pictures out never reads as a plain
// success. Without them it is kRunFinishedQuestion. A run that wrote nothing (written 0) begins
// with what happened instead ("Nothing written: 4 skipped, 1 failed.") and lists the skipped
// pictures (skipped: a "NAME: why" line each) before the failed ones; written -1 is unknown.
QString RunFinishedQuestion(const QStringList& failed, const QStringList& damaged, int pictureCount,
                            const QStringList& skipped = {}, int written = -1);

// The message shown when a run stops on an error of the whole run: the cause, then that the run
// has stopped.
QString RunStoppedMessage(const QString& cause);

// The reasons a run gives for a picture it leaves, each naming the file.

// Why a listed path that is not an existing file cannot be read: a name that a folder scan
// could not represent (bytes that are not valid in the system's encoding; the name cannot be
// handed back to the system), or the system's own reason.
QString MissingFileReason(const QString& path);

// Why a picture is left unwritten once Skip All has been answered.
QString SkipAllReason(const QString& outputPath);

// Why a picture is left unwritten when Replace All is answered about an existing output that
// belongs to the run (existing is SourcePicture or WrittenByRun; ownSource: it is the picture's
// own source file).
QString KeptRunFileReason(bool writtenByRun, bool ownSource, const QString& outputPath);
