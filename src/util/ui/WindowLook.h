#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>

// The looks shared by the windows: fonts, colours and the program's pictures.

// Makes Tahoma and MS Sans Serif available: when fontconfig does not list them, the faces of
// Debian's fonts-wine (/usr/share/wine/fonts) are loaded by path. Also registers the program's
// pictures. Call once after the application object exists; later calls do nothing.
void LoadWindowLook();

// Tahoma at a height in pixels (logical pixels at 96 dpi), or a sans face of similar metrics
// when Tahoma cannot be had.
QFont TahomaFont(int pixelHeight, bool bold = false);
// MS Sans Serif at a height in pixels, with the same fallback.
QFont MsSansSerifFont(int pixelHeight);

// One of the program's pictures (data/icons/NAME.svg) as an icon, or drawn at a size.
QIcon ProgramIcon(const QString& name);
QPixmap ProgramPixmap(const QString& name, QSize size);

// A fixed dialog's title bar: its caption and a close box, nothing else.
inline constexpr Qt::WindowFlags kFixedDialogFlags =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

// Colours of the main window.
namespace WindowColors {
inline const QColor TitleTop{2, 53, 206};       // title strip gradient, top
inline const QColor TitleBottom{50, 101, 254};  // and bottom
inline const QColor TitleBand{176, 202, 255};   // band along the strip's bottom edge
inline const QColor TaskPane{126, 167, 228};    // task pane and settings strip
inline const QColor TaskText{0, 81, 231};       // section headers and items
inline const QColor Accent{50, 101, 254};       // step check boxes, the total line
}  // namespace WindowColors
