#pragma once

#include <QString>
#include <QStringList>

#include "settings/JobSettings.h"

// A check for macros a shell has eaten: "{$EY}" typed in double quotes reaches the program as
// "{}", since the shell expands "$EY" (mostly to nothing). A text that holds "{}", or "{$" that
// does not begin a known macro, is most likely such a value.

// The "{$...}" macros that the watermark text and the metadata texts expand (the rename template
// those of the photo: "{$EY}" and "{$TAKEN}" ... "{$LENS}"), each with its braces ("{$EY}").
QStringList KnownDollarMacros();

// The first fragment of text that looks like an eaten macro ("{}", or "{$" with what follows up
// to the closing brace when it is not a known macro); empty when there is none.
QString EatenMacro(const QString& text);

// A warning for each text of settings that the run expands and that holds an eaten macro: the
// watermark text (with a text watermark on), the rename template (with renaming on), the
// author and the copyright. Each names the key, the value and the fragment, and suggests single
// quotes.
QStringList EatenMacroWarnings(const JobSettings& settings);
