/*
 * Works out which names and paths the file system under a folder would refuse, so they can be
 * rejected before anything is written. FileNameRulesAt reads the limits and kind of file system
 * (pathconf and statfs on Linux, fixed limits on Windows, defaults elsewhere). RefusedNameReason
 * and RefusedPathReason then test candidates against those rules, each returning a readable reason
 * or an empty string. NameKey gives the key under which two names of such a folder collide.
 */
#include "util/FileNameRules.h"

#include <QFile>

#ifdef Q_OS_LINUX
#include <sys/vfs.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_LINUX
// Kinds of file system (statfs f_type) that keep Windows' names.
constexpr long kMsdosMagic = 0x4d44;
constexpr long kExfatMagic = 0x2011BAB0;
constexpr long kNtfsMagic = 0x5346544e;
constexpr long kNtfs3Magic = 0x7366746e;
#endif

bool IsDeviceName(const QString& name) {
  // The part before the first dot: "con.txt" is the device too.
  const QString base = name.section(QLatin1Char('.'), 0, 0).trimmed().toUpper();
  static const QStringList kDevices = {QStringLiteral("CON"), QStringLiteral("PRN"),
                                       QStringLiteral("AUX"), QStringLiteral("NUL")};
  if (kDevices.contains(base)) return true;
  // Only COM1 to COM9 and LPT1 to LPT9 match: "lpt3.log" gives "LPT3" and is refused, while "COM0"
  // and "COM10" pass.
  return base.size() == 4 &&
         (base.startsWith(QStringLiteral("COM")) || base.startsWith(QStringLiteral("LPT"))) &&
         base[3] >= QLatin1Char('1') && base[3] <= QLatin1Char('9');
}

QString CharacterText(QChar c) {
  // Control characters would be invisible between quotes, so they are shown by code instead: a tab
  // becomes "U+0009".
  if (c.unicode() < 0x20) return QStringLiteral("U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
  return QStringLiteral("\"%1\"").arg(c);
}

}  // namespace

FileNameRules FileNameRulesAt(const QString& folder) {
  FileNameRules rules;
#ifdef Q_OS_WIN
  rules.WindowsNames = true;
  rules.MaxPathBytes = 32767;
#endif
#ifdef Q_OS_LINUX
  const QByteArray encoded = QFile::encodeName(folder);
  // pathconf gives -1 when the folder cannot be examined or has no limit, and the default is kept
  // then.
  const long name = ::pathconf(encoded.constData(), _PC_NAME_MAX);
  if (name > 0) rules.MaxNameLength = static_cast<int>(name);
  const long path = ::pathconf(encoded.constData(), _PC_PATH_MAX);
  if (path > 0) rules.MaxPathBytes = static_cast<int>(path);
  struct statfs fs {};
  // When statfs fails, WindowsNames stays false.
  if (::statfs(encoded.constData(), &fs) == 0) {
    const long kind = static_cast<long>(fs.f_type);
    rules.WindowsNames =
        kind == kMsdosMagic || kind == kExfatMagic || kind == kNtfsMagic || kind == kNtfs3Magic;
  }
#else
  (void)folder;
#endif
  return rules;
}

QString RefusedNameReason(const QString& name, const FileNameRules& rules) {
  if (name.isEmpty()) return QStringLiteral("The name is empty.");
  for (const QChar c : name) {
    // NUL and '/' are refused on every file system; Windows names also refuse control characters
    // and the reserved punctuation.
    const bool refused =
        c.unicode() == 0 || c == QLatin1Char('/') ||
        (rules.WindowsNames && (c.unicode() < 0x20 || QStringLiteral("<>:\"\\|?*").contains(c)));
    if (refused)
      return QStringLiteral("The file system does not take the character %1 in names.")
          .arg(CharacterText(c));
  }
  const QByteArray encoded = QFile::encodeName(name);
  // A character that the system's encoding cannot represent changes on the way back, so the round
  // trip shows it.
  if (QFile::decodeName(encoded) != name)
    return QStringLiteral("The name cannot be written in the file system's encoding.");
  const int length =
      rules.WindowsNames ? static_cast<int>(name.size()) : static_cast<int>(encoded.size());
  if (length > rules.MaxNameLength)
    return QStringLiteral("The name is too long for the file system: %1 %2, at most %3.")
        .arg(length)
        .arg(rules.WindowsNames ? QStringLiteral("characters") : QStringLiteral("bytes"))
        .arg(rules.MaxNameLength);
  if (rules.WindowsNames) {
    if (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
      return QStringLiteral(
          "The file system does not take a name that ends with a dot or a "
          "blank.");
    if (IsDeviceName(name))
      return QStringLiteral("The file system keeps the name %1 for a device.")
          .arg(name.section(QLatin1Char('.'), 0, 0));
  }
  return {};
}

QString RefusedPathReason(const QString& path, const FileNameRules& rules) {
  // The system takes the path with its terminating zero.
  const int bytes = static_cast<int>(QFile::encodeName(path).size()) + 1;
  if (bytes <= rules.MaxPathBytes) return {};
  // The figures leave out the terminator: with MaxPathBytes 4096, a 4096-byte path counts 4097 and
  // is reported as "4096 bytes, at most 4095".
  return QStringLiteral("The path is too long for the system: %1 bytes, at most %2.")
      .arg(bytes - 1)
      .arg(rules.MaxPathBytes - 1);
}

QString NameKey(const QString& name, const FileNameRules& rules) {
  // On Windows names, "Photo.JPG" and "photo.jpg" give one key and so name one file.
  return rules.WindowsNames ? name.toCaseFolded() : name;
}
