#pragma once

#include <QString>

// The picture-list row of a file as one line of text, tab-separated: path, format
// description, "W x H", colour count, file size and horizontal DPI. *readable, when given, says
// whether the picture reader could read the file's header.
QString PictureInfoLine(const QString& path, bool* readable = nullptr);

// The settings keys that --set takes, one line each in settings-file order, tab-separated: the
// key, the values it takes (a choice's indexes with their items, a number's range), and its
// default (empty where the default depends on the machine: folders and the logo's path).
QString SettingsKeysText();
