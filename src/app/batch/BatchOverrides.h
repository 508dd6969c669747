#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

// The settings overrides of a command line, in the order they are given: each --set KEY=VALUE
// as it is, each shorthand (--resize, --quality, ...) as the overrides it stands for, so that
// of two that set one key the later on the line wins.
struct LineOverrides {
  QStringList Overrides;  // "KEY=VALUE", in order
  QStringList Explained;  // a line per shorthand: "--resize 640x480 sets ResizeChecked=1 ..."
  std::optional<QString> ScanFilter;  // the last --filter that names no resize filter
};

// Walks arguments (the program's name first, as QCoreApplication::arguments gives them) the way
// QCommandLineParser reads them: "--name value", "--name=value", "-name value", up to "--".
// valued: the names (without dashes) of every option that takes a value, so that a value is
// never taken for an option. Throws QuillomarError for a shorthand's bad value: "Bad value for
// --resize: 640 (it takes ...)".
// qualityFormat: the "OutputFormat" index the job writes with the whole line applied, whose
// quality --quality sets; -1 for a first pass that finds it (--quality then stands for nothing).
LineOverrides OverridesOfLine(const QStringList& arguments, const QSet<QString>& valued,
                              int qualityFormat = -1);
