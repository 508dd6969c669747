#include "util/ui/WindowLook.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>

// Outside any namespace, as the resource system wants it: the pictures are compiled into the
// static window library and must be registered explicitly.
static void RegisterProgramPictures() { Q_INIT_RESOURCE(quillomar); }

namespace {

const char* const kWineFonts = "/usr/share/wine/fonts/";

bool HasFamily(const QString& family) {
  return QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}

void LoadFromWine(const QString& family, std::initializer_list<const char*> files) {
  if (HasFamily(family)) return;
  for (const char* file : files) {
    const QString path = QLatin1String(kWineFonts) + QLatin1String(file);
    if (QFileInfo::exists(path)) QFontDatabase::addApplicationFont(path);
  }
}

QFont FontOf(const QString& family, int pixelHeight, bool bold) {
  QFont f(family);
  // When the face is missing, fall back to a sans face of similar width.
  f.setFamilies({family, QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
  f.setStyleHint(QFont::SansSerif);
  f.setPixelSize(pixelHeight);
  f.setBold(bold);
  return f;
}

}  // namespace

void LoadWindowLook() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterProgramPictures();
  LoadFromWine(QStringLiteral("Tahoma"), {"tahoma.ttf", "tahomabd.ttf"});
  LoadFromWine(QStringLiteral("MS Sans Serif"), {"ms_sans_serif.ttf"});
}

QFont TahomaFont(int pixelHeight, bool bold) {
  return FontOf(QStringLiteral("Tahoma"), pixelHeight, bold);
}

QFont MsSansSerifFont(int pixelHeight) {
  return FontOf(QStringLiteral("MS Sans Serif"), pixelHeight, false);
}

QPixmap ProgramPixmap(const QString& name, QSize size) {
  QSvgRenderer svg(QStringLiteral(":/icons/%1.svg").arg(name));
  // Drawn at the screen's pixel density, so that the pictures stay sharp on high-DPI screens.
  const qreal ratio = QGuiApplication::instance() ? qGuiApp->devicePixelRatio() : 1.0;
  QPixmap pixmap(size * ratio);
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  if (!svg.isValid()) return pixmap;
  QPainter p(&pixmap);
  svg.render(&p, QRectF(QPointF(0, 0), QSizeF(size)));
  return pixmap;
}

QIcon ProgramIcon(const QString& name) {
  QIcon icon;
  for (int s : {16, 20, 24, 32, 48, 64}) icon.addPixmap(ProgramPixmap(name, QSize(s, s)));
  return icon;
}
