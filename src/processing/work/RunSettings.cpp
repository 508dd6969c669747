/*
 * Settings a run adjusts before it starts, shared by runs and previews: a Filter left at kNoChoice
 * is set to None.
 */
#include "processing/work/RunSettings.h"

#include "imaging/ResampleKernels.h"
#include "settings/JobChoices.h"

QList<RunChoice> RunChoices(const JobSettings& settings) {
  QList<RunChoice> choices;
  if (settings.Int(JobField::Filter) == kNoChoice)
    choices.append({JobField::Filter, ResampleFilter::None});
  return choices;
}

JobSettings NormalizedForRun(JobSettings settings) {
  // Each choice is written into the copy taken by value, so the caller's settings stay as they
  // were.
  for (const RunChoice& choice : RunChoices(settings)) settings.SetInt(choice.Field, choice.Index);
  return settings;
}
