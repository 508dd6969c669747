#pragma once

#include <QString>
#include <QStringList>

// The name under which a named settings file is listed: the part of the file name before the
// first ".set" (letter case counting) when that part has at least one character; otherwise the
// whole file name. "Web.set" gives "Web", "a.set.set" gives "a", "Web.SET" gives "Web.SET".
QString NamedSettingsName(const QString& fileName);

// The names of the files of paths (as a scan of DataDir for "*.set" finds them), in order.
QStringList NamedSettingsNames(const QStringList& paths);
