#pragma once

#include <QString>

// Words for PictureParams::Damage, so that every reader says the same thing the same way.

// "the file ends early, N% of the picture is missing" for missing of total rows (or pixels).
QString EndsEarlyDamage(long long missing, long long total);

// "the data is damaged, N% of the picture is missing" for missing of total rows (or pixels).
QString CorruptDamage(long long missing, long long total);

// The share of missing in total as a whole percentage, at least 1 when anything is missing and
// at most 99 while anything is left.
int MissingPercent(long long missing, long long total);
