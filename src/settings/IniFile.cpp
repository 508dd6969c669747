/*
 * Reads and writes INI text as a list of named sections, each holding its remaining lines as they
 * stand and in order. Load and FromText parse the text, and the Read methods look up a key
 * case-insensitively in the first section of that name. The Write methods replace the first line
 * of that key or append a new one. ToText and Save give back every section with CRLF line ends.
 * Lines before the first heading and lines starting with ';' are not kept, so saving drops them.
 */
#include "settings/IniFile.h"

#include <QFile>
#include <QSaveFile>
#include <cerrno>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

#include "settings/JobSettings.h"
#include "util/Errors.h"
#include "util/SystemError.h"
#include "util/TextDecoding.h"

namespace {

// The key of a section line, or a null string when the line holds no "=".
QString KeyOfLine(const QString& line) {
  // The key is the trimmed text before the first '='. With "a = b=c" the key is "a", and
  // ReadString gives "b=c".
  const qsizetype eq = line.indexOf(QLatin1Char('='));
  if (eq < 0) return {};
  return line.left(eq).trimmed();
}

}  // namespace

IniFile IniFile::Load(const QString& path) {
  QFile file(path);
  // A file that cannot be opened gives an empty IniFile rather than an error, so every read then
  // returns its default.
  if (!file.open(QIODevice::ReadOnly)) return {};
  return FromText(DecodeTextFile(file.readAll()));
}

IniFile IniFile::FromText(const QString& text) {
  IniFile ini;
  QString normalised = text;
  // CRLF is replaced before a lone CR, so "\r\n" becomes one line break, not two.
  normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  normalised.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  Section* current = nullptr;
  for (const QString& raw : normalised.split(QLatin1Char('\n'))) {
    const QString line = raw.trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char(';'))) continue;
    // Each heading makes a new section, even one repeating an earlier name. FindSection returns
    // the first, so keys of a later section with the same name are never read.
    if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
      ini.Sections.push_back({line.mid(1, line.size() - 2).trimmed(), {}});
      current = &ini.Sections.back();
      continue;
    }
    // Lines before any heading have no section and are dropped.
    if (current) current->Lines.append(line);
  }
  return ini;
}

const IniFile::Section* IniFile::FindSection(const QString& name) const {
  for (const Section& s : Sections)
    if (s.Name.compare(name, Qt::CaseInsensitive) == 0) return &s;
  return nullptr;
}

qsizetype IniFile::FindKeyLine(const Section& section, const QString& key) {
  for (qsizetype i = 0; i < section.Lines.size(); ++i) {
    const QString lineKey = KeyOfLine(section.Lines[i]);
    // Lines without '=' have a null key and are skipped here, yet they stay in Lines and are
    // written back.
    if (!lineKey.isNull() && lineKey.compare(key, Qt::CaseInsensitive) == 0) return i;
  }
  return -1;
}

QString IniFile::ReadString(const QString& section, const QString& key,
                            const QString& defaultValue) const {
  const Section* s = FindSection(section);
  if (!s) return defaultValue;
  const qsizetype i = FindKeyLine(*s, key);
  if (i < 0) return defaultValue;
  const QString& line = s->Lines[i];
  // The value is trimmed, so blanks around it are not kept.
  return line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed();
}

int IniFile::ReadInteger(const QString& section, const QString& key, int defaultValue) const {
  int value = 0;
  // A missing key reads as an empty string. The default is returned whenever ParseSettingsInteger
  // refuses the text.
  return ParseSettingsInteger(ReadString(section, key, QString()), &value) ? value : defaultValue;
}

bool IniFile::ReadBool(const QString& section, const QString& key, bool defaultValue) const {
  // Any nonzero integer reads as true.
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool IniFile::HasKey(const QString& section, const QString& key) const {
  const Section* s = FindSection(section);
  return s && FindKeyLine(*s, key) >= 0;
}

QStringList IniFile::SectionNames() const {
  QStringList names;
  for (const Section& s : Sections) names.append(s.Name);
  return names;
}

void IniFile::WriteString(const QString& section, const QString& key, const QString& value) {
  Section* s = const_cast<Section*>(FindSection(section));
  if (!s) {
    Sections.push_back({section, {}});
    s = &Sections.back();
  }
  // The whole line is replaced, so the key's spelling becomes the one written here, even where the
  // file spelt it in another case.
  const QString line = key + QLatin1Char('=') + value;
  const qsizetype i = FindKeyLine(*s, key);
  if (i >= 0)
    s->Lines[i] = line;
  else
    s->Lines.append(line);
}

void IniFile::WriteInteger(const QString& section, const QString& key, int value) {
  WriteString(section, key, QString::number(value));
}

void IniFile::WriteBool(const QString& section, const QString& key, bool value) {
  WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

QString IniFile::ToText() const {
  QString text;
  for (const Section& s : Sections) {
    text += QLatin1Char('[') + s.Name + QStringLiteral("]\r\n");
    for (const QString& line : s.Lines) text += line + QStringLiteral("\r\n");
    text += QStringLiteral("\r\n");
  }
  return text;
}

void IniFile::Save(const QString& path) const {
  // QSaveFile writes to a temporary file and only commit gives it the name, so a failed save
  // leaves any earlier file as it was.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    throw QuillomarError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
  const QByteArray bytes = ToText().toUtf8();
  // Written straight to the file's descriptor and flushed to the disk before it takes the name:
  // a write that a full disk cuts short (or refuses only at the flush) then gives the system's
  // reason, where the file's own buffer would say "Unknown error".
  int error = WriteToDescriptor(file.handle(), bytes.constData(), bytes.size());
#ifdef Q_OS_UNIX
  // An EINVAL from fsync means the descriptor does not support syncing, so it is not taken as a
  // failed write.
  if (!error && ::fsync(file.handle()) != 0 && errno != EINVAL) error = errno;
#endif
  if (error) {
    // Cancelling drops the temporary file before the error is thrown.
    file.cancelWriting();
    throw QuillomarError(QStringLiteral("Cannot write %1: %2").arg(path, qt_error_string(error)));
  }
  if (!file.commit())
    throw QuillomarError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
}
