#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>

#include "imaging/Codec.h"

// Helpers shared by the tests.

// Folders of the source tree, its test fixtures and the build tree.
QString SourceDir();
// One of the real photos in examples/ ("Garden.jpg", "Storm.jpg", "LadyBird.jpg",
// "YellowFlower.jpg").
QString ExamplePhoto(const QString& name);
QString FixturePath(const QString& name);
QString BinaryDir();

// The bytes of a QByteArray as the view the codecs read (valid while bytes lives).
ByteView View(const QByteArray& bytes);

// A whole file's bytes; empty when it cannot be read.
QByteArray ReadAll(const QString& path);

// Writes bytes as the whole file; false when that fails.
bool WriteFile(const QString& path, const QByteArray& bytes);

// What the process writes to its standard error while f runs. An exception from f is passed
// on after standard error is restored. Readers must print nothing.
QByteArray StderrOf(const std::function<void()>& f);

// The system's Python, which has Pillow (python3-pil); the user's own python3 may not.
QString SystemPython();

struct ProcessResult {
  int ExitCode = -1;
  QByteArray Out;
  QByteArray Err;
};

// Runs a program and waits for it (up to timeoutMs), in workingDir when one is given.
ProcessResult RunProgram(const QString& program, const QStringList& args, int timeoutMs = 120000,
                         const QString& workingDir = {});

// Runs a Python script with the system Python; args become sys.argv[1:].
ProcessResult RunPython(const QString& script, const QStringList& args = {});

// Decodes a file with Pillow, independently of our codecs, as 24-bit RGB (Format_RGB888).
// Returns a null image when Pillow cannot read the file; *error then holds its message.
QImage DecodeWithPillow(const QString& path, QString* error = nullptr);

// Largest difference of one colour channel between two pictures, compared as RGB; -1 when
// their sizes differ or either is null.
int MaxChannelDifference(const QImage& a, const QImage& b);

// Mean absolute difference of the colour channels of two pictures, compared as RGB; infinity
// when their sizes differ or either is null, so that no limit accepts it.
double MeanChannelDifference(const QImage& a, const QImage& b);

// Peak signal-to-noise ratio of b against a over the colour channels, compared as RGB, in
// decibels: infinity for equal pictures, 0 when their sizes differ or either is null.
double Psnr(const QImage& a, const QImage& b);

// A deterministic photo-like test picture (smooth gradients with fine detail) in
// Format_BGR888.
QImage MakeTestPicture(int width, int height);

// A Format_Indexed8 picture of colours palette entries, every entry in use when the picture is
// large enough.
QImage MakeIndexed(int width, int height, int colours);

// A Format_BGR888 picture made of the given colours only, in a diagonal pattern.
QImage MakeFewColours(int width, int height, const QList<QRgb>& colours);

// A uniform 24-bit picture.
Picture SolidPicture(int width, int height, QColor color);

// The smallest rectangle holding every pixel where two pictures of one size differ; empty when
// they are the same.
QRect ChangedRect(const QImage& before, const QImage& after);

// A small file system of its own (tmpfs of the given size) mounted on folder, which is created
// when missing, for tests of a full or read-only disk; unmounted when destroyed. Mounting needs
// root: where it fails, Problem() says why, and the test skips with that text.
class SmallFileSystem {
 public:
  SmallFileSystem(const QString& folder, int megabytes);
  ~SmallFileSystem();
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  bool IsMounted() const { return Mounted; }
  const QString& Problem() const { return Why; }
  // Makes the mounted file system read-only; false when that fails.
  bool MakeReadOnly();

 private:
  QString Folder;
  bool Mounted = false;
  QString Why;
};

// Makes a chain of folders below base, each level made relative to the one above it, down to
// the first whose full path is longer than the longest path the system takes (PATH_MAX): it can
// be neither listed nor opened by its path, by anyone, root included. Returns its path; empty
// when it cannot be made.
QString MakeFolderTooDeep(const QString& base);
// Removes folder with everything below it, paths longer than PATH_MAX included.
void RemoveFolderTree(const QString& folder);

// The program that runs a command as another user (setpriv), when this process may switch
// users (root) and the system has it; empty otherwise. RunAsUserArguments gives the arguments
// that run program with args as the user nobody.
QString SwitchUserProgram();
QStringList RunAsNobodyArguments(const QString& program, const QStringList& args);
// The user and group ids of nobody (65534 where there is no entry).
uint NobodyId();
