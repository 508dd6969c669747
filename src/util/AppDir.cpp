#include "util/AppDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "util/PathText.h"

namespace {

QString Normalised(const QString& dir) {
  QDir().mkpath(dir);
  return WithTrailingBackslash(QDir::toNativeSeparators(QDir(dir).absolutePath()));
}

// The same without making it.
QString NormalisedAsIs(const QString& dir) {
  return WithTrailingBackslash(QDir::toNativeSeparators(QDir::cleanPath(QDir(dir).absolutePath())));
}

// The per-user data folder (step 4 of ResolveAppDir), made or not.
QString UserDataDir() {
  QString userDir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (userDir.isEmpty()) userDir = QDir::homePath() + QStringLiteral("/.local/share");
  return userDir + QStringLiteral("/Quillomar");
}

// Whether the program's own folder is the AppDir (step 3 of ResolveAppDir).
bool ProgramDirIsAppDir(const QString& program) {
  return !program.isEmpty() && QFileInfo(program + QStringLiteral("/Data")).isDir() &&
         QFileInfo(program).isWritable();
}

QString ProgramDir() {
  return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
}

// Copies the files of source/ that target/ lacks, sub-folders included; existing files (the
// user's own named settings) are never overwritten.
void SeedMissingFiles(const QString& source, const QString& target) {
  QDirIterator it(source, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  const QDir sourceDir(source);
  while (it.hasNext()) {
    const QString from = it.next();
    const QString to = target + QLatin1Char('/') + sourceDir.relativeFilePath(from);
    if (QFileInfo::exists(to)) continue;
    QDir().mkpath(QFileInfo(to).absolutePath());
    QFile::copy(from, to);
  }
}

// The program's own files in AppDir (the manual and the about box's picture) follow the
// installed program: copied when missing or when the installed copy is newer.
void RefreshProgramFiles(const QString& installedAppDir, const QString& target) {
  for (const char* name : {"help.html", "Logo.bmp"}) {
    const QFileInfo from(installedAppDir + QLatin1Char('/') + QLatin1String(name));
    const QString to = target + QLatin1Char('/') + QLatin1String(name);
    if (!from.isFile()) continue;
    const QFileInfo existing(to);
    if (existing.exists() && existing.lastModified() >= from.lastModified()) continue;
    QFile::remove(to);
    QFile::copy(from.filePath(), to);
  }
}

}  // namespace

QString InstalledDataDir() {
  const QString program = ProgramDir();
  if (program.isEmpty()) return {};
  for (const QString& candidate :
       {program + QStringLiteral("/Data"), program + QStringLiteral("/../share/quillomar/Data")}) {
    if (QFileInfo(candidate).isDir()) return QDir(candidate).absolutePath();
  }
  return {};
}

QString ResolveAppDir(const QString& explicitDir) {
  if (!explicitDir.isEmpty()) return Normalised(explicitDir);
  const QString fromEnvironment = qEnvironmentVariable("QUILLOMAR_APPDIR");
  if (!fromEnvironment.isEmpty()) return Normalised(fromEnvironment);

  const QString program = ProgramDir();
  if (ProgramDirIsAppDir(program)) return Normalised(program);

  const QString userDir = UserDataDir();
  QDir().mkpath(userDir + QStringLiteral("/Data"));
  const QString installed = InstalledDataDir();
  if (!installed.isEmpty()) {
    SeedMissingFiles(installed, userDir + QStringLiteral("/Data"));
    RefreshProgramFiles(installed + QStringLiteral("/.."), userDir);
  }
  return Normalised(userDir);
}

QString FindAppDir(const QString& explicitDir) {
  if (!explicitDir.isEmpty()) return NormalisedAsIs(explicitDir);
  const QString fromEnvironment = qEnvironmentVariable("QUILLOMAR_APPDIR");
  if (!fromEnvironment.isEmpty()) return NormalisedAsIs(fromEnvironment);
  const QString program = ProgramDir();
  if (ProgramDirIsAppDir(program)) return NormalisedAsIs(program);
  const QString userDir = UserDataDir();
  const QString installed = InstalledDataDir();
  if (!QFileInfo(userDir).isDir() && !installed.isEmpty())
    return NormalisedAsIs(installed + QStringLiteral("/.."));
  return NormalisedAsIs(userDir);
}
