#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "common/FormatTools.h"
#include "common/TestSupport.h"

// A test program's own folder of fixture files, made when the program starts and removed when
// it ends, with the ways the codec tests fill it: a photo-like source by Pillow, a file encoded
// by a format's own tool, and a Python script that writes a set of fixtures. A test class takes
// it as a second base:
//
//   class TestWebp : public QObject, FixtureFolder {
//     Q_OBJECT
//    private slots:
//     void initTestCase() { QVERIFY(Dir.isValid()); }
//     void ReadsWhatCwebpWrites() {
//       const QString source = Source("a.png", 64, 48);
//       const QString path = Encode("cwebp", {"-q", "80", "{in}", "-o", "{out}"}, source,
//       "a.webp"); QVERIFY(!path.isEmpty()); QCOMPARE(ReadPicture(PathOf("a.webp")).Width(), 64);
//     }
//   };
class FixtureFolder {
 protected:
  QTemporaryDir Dir;

  // The path of name inside the folder.
  QString PathOf(const QString& name) const { return Dir.filePath(name); }

  // A photo-like source picture written by Pillow as name (MakeSourcePhoto; options "alpha",
  // "icc=FILE", "exif=FILE"); its path, or an empty text (with a warning) when that failed.
  QString Source(const QString& name, int width, int height,
                 const QStringList& options = {}) const {
    return MakeSourcePhoto(PathOf(name), width, height, options);
  }

  // source encoded as name by a format's own tool (EncodeWithTool: args hold "{in}" and
  // "{out}" where the tool takes the two paths); its path, or an empty text (with a warning
  // saying why) when the tool failed.
  QString Encode(const QString& program, const QStringList& args, const QString& source,
                 const QString& name) const {
    return EncodeWithTool(program, args, source, PathOf(name));
  }

  // Runs a Python script with the system Python (which has Pillow), args as its sys.argv[1:]:
  // the folder's path when none are given. An empty text when it succeeded, else its exit
  // status and standard error.
  QString MakeFixtures(const char* script, const QStringList& args = {}) const {
    const ProcessResult r =
        RunPython(QString::fromLatin1(script), args.isEmpty() ? QStringList{Dir.path()} : args);
    if (r.ExitCode == 0) return {};
    return QStringLiteral("the fixture script failed (%1): %2")
        .arg(r.ExitCode)
        .arg(QString::fromUtf8(r.Err));
  }
};
