#pragma once

#include <QString>
#include <QStringList>

// The name under which a named settings file is listed: the file name without its final ".set"
// (in any letter case), so that a name is listed as it was stored. "Web.set" gives "Web",
// "my.settings.set" gives "my.settings", "a.set.set" gives "a.set", "Web.SET" gives "Web"; a
// file named ".set" alone gives the empty name, which is not listed.
QString NamedSettingsName(const QString& fileName);

// The names of the files of paths (as a scan of DataDir for "*.set" finds them) by name
// (SortNames in util/NameOrder.h), without empty ones.
QStringList NamedSettingsNames(const QStringList& paths);
