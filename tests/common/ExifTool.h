#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

// exiftool, the independent reader of metadata the tests check written files with.

// The tags exiftool finds in a file (every one, duplicates included: -a), keyed "GROUP:Tag" by
// the place each was found in (-G1: "IFD0", "ExifIFD", "GPS", "IFD1", "Canon", "XMP-dc",
// "XMP-photoshop", "IPTC", "ExifTool", ...), values as read without conversion (-n). Empty when
// exiftool cannot read the file.
QJsonObject ExifToolTags(const QString& path);

// A tag's value as text: a list joined with ", ", a number in its shortest form; empty when
// the tag is absent.
QString TagText(const QJsonObject& tags, const QString& key);

// The keys of the tags found in groups whose names start with one of the prefixes ("GPS",
// "XMP-", "Canon").
QStringList TagsInGroups(const QJsonObject& tags, const QStringList& groupPrefixes);
