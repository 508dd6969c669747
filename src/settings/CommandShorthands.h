#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <span>

// The command line's shorthand options (--resize 640x480, --quality 85, --format webp, ...):
// each stands for "KEY=VALUE" overrides of the settings table, applied at its place among the
// --set overrides of the line, so that of a shorthand and a --set of the same key the later on
// the line wins. The table of shorthands is the one place that knows them: the command line's
// parsing, its --help text and the command a job is printed as all read it.

// What the translation of the shorthands of one command line knows and has seen so far: the
// format the job writes, whose quality key --quality sets, and the extra sizes --extra has
// filled (in the order it is given).
struct ShorthandState {
  // The "OutputFormat" index the job writes with the whole line applied; -1 while it is not
  // known yet (a first pass over the line, which finds it): --quality then stands for nothing.
  int QualityFormat = -1;
  int ExtrasGiven = 0;
};

struct Shorthand {
  const char* Name;       // the option without its dashes: "resize"
  const char* ValueName;  // the value's name in --help: "WxH"
  const char* Help;       // the description in --help; lines separated by "\n"
  // Appends the overrides that value stands for to overrides; returns the text for the user
  // (what the option takes) when the value is not one the option takes, leaving overrides as
  // they were.
  std::optional<QString> (*Translate)(const QString& value, ShorthandState& state,
                                      QStringList* overrides);
};

// The shorthands, in the order --help shows them.
std::span<const Shorthand> Shorthands();

// The shorthand named name (without dashes); nullptr when there is none.
const Shorthand* FindShorthand(const QString& name);

// Translates one shorthand's value: the overrides it stands for, or throws QuillomarError with
// "Bad value for --NAME: VALUE (it takes ...)".
QStringList TranslateShorthand(const Shorthand& shorthand, const QString& value,
                               ShorthandState& state);

// The shorthands' part of --help: a heading and a line (or more) per option, in the layout of
// the other options (two blanks, the option and its value, the description from column 24).
QString ShorthandsHelp();

// Whether name is one of the twelve resampling filters ("Lanczos3", "lanczos3", "nearest" for
// "Nearest(recommend)"): --filter takes such a name as the resize filter and anything else as
// the pattern of a folder scan.
bool IsFilterName(const QString& name);

// The "JPEGQuality" (also "WebPQuality", "AVIFQuality", "JXLQuality") item nearest to a quality
// of 0 to 100: item i is 10 + 5 x i, so 82 is item 14 (80) and anything under 10 item 0.
int QualityItem(int quality);
