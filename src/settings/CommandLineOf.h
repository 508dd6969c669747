#pragma once

#include <QString>
#include <QStringList>

#include "settings/JobSettings.h"

// A job as the quillomar-batch command that runs it: what the window's "Copy as Command Line"
// copies and `quillomar-batch --print-command` prints.

// The options that turn the default job (defaults: JobSettings::Defaults of the program folder
// the command will run with) into job: "--defaults" first (so that no named settings of the
// program folder come in between), "--output DIR", then the shorthands where one expresses what
// differs (CommandShorthands.h), then "--set KEY=VALUE" for every key still different, in the
// table's order. Read back in order, they give job on every key but "InitDir" (the window's
// last folder) and "OutputFolder" when it is empty; a text's leading and trailing blanks,
// which a settings file does not keep either, are not kept.
QStringList JobCommandArguments(const JobSettings& job, const JobSettings& defaults);

// The end of a command over a window's list: its folder (sourceFolder, the folder of the last
// folder scan or file dialog, when it holds every listed picture; else the one folder that holds
// them all) as the PATH, after "--recursive" when some picture lies in a sub-folder of it; the
// listed pictures themselves when no one folder holds them. The scan of the folder takes every
// picture in it, also those taken off the list. Empty for an empty list.
QStringList CommandPathArguments(const QStringList& listed, const QString& sourceFolder);

// word as one bash word: as it is when it holds nothing but letters, digits and _ @ % + = : , . /
// -, else in single quotes (a single quote in it written '\''), so that the shell expands
// nothing of it ("$EY" stays "$EY"). An empty word is ''.
QString BashWord(const QString& word);

// The words as one bash command line, each quoted by BashWord, separated by blanks.
QString BashCommand(const QStringList& words);
