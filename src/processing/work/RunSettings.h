#pragma once

#include <QList>

#include "settings/JobSettings.h"

// The settings as a run works with them. A run, a preview and anything that shows ahead what a
// run would do start from the same settings through these two functions.

// A choice that a run makes for itself: the field's list gets the item Index selected.
struct RunChoice {
  JobField Field;
  int Index;
};

// The choices a run makes before its first picture, for lists that it cannot leave without a
// selection: "Filter" with nothing selected becomes "None". Empty when there is nothing to
// choose. The run makes them through its host, so that the window's list shows them.
QList<RunChoice> RunChoices(const JobSettings& settings);

// settings with RunChoices made: what a run started now would work with.
JobSettings NormalizedForRun(JobSettings settings);
