#include "common/FormatTools.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "common/TestSupport.h"
#include "imaging/PictureError.h"
#include "imaging/PictureIO.h"

QString RunTool(const QString& program, const QStringList& args) {
  const ProcessResult r = RunProgram(program, args);
  if (r.ExitCode == 0) return {};
  return QStringLiteral("%1 %2 failed (%3): %4 %5")
      .arg(program, args.join(QLatin1Char(' ')))
      .arg(r.ExitCode)
      .arg(QString::fromUtf8(r.Out.right(400)), QString::fromUtf8(r.Err.right(400)));
}

QString MakeSource(const QStringList& args) {
  return RunTool(SystemPython(),
                 QStringList{FixturePath(QStringLiteral("make_sources.py"))} + args);
}

Picture DecodeWithTool(const QString& program, const QStringList& args, const QString& path,
                       QString* error) {
  const QString png =
      path + QStringLiteral(".") + QFileInfo(program).fileName() + QStringLiteral(".png");
  QStringList filled;
  for (const QString& a : args)
    filled << (a == QLatin1String("{in}") ? path : a == QLatin1String("{out}") ? png : a);
  QFile::remove(png);
  const QString problem = RunTool(program, filled);
  if (!problem.isEmpty()) {
    if (error) *error = problem;
    return {};
  }
  try {
    return ReadPicture(png);
  } catch (const PictureError& e) {
    if (error) *error = e.Text();
    return {};
  }
}

int MaxAlphaDifference(const Picture& a, const Picture& b) {
  if (a.Image.size() != b.Image.size()) return -1;
  int worst = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) {
      const int va = a.HasAlpha() ? a.Alpha.constScanLine(y)[x] : 255;
      const int vb = b.HasAlpha() ? b.Alpha.constScanLine(y)[x] : 255;
      worst = std::max(worst, std::abs(va - vb));
    }
  return worst;
}
