# Precompiled headers. Most of the time of compiling a file here went into parsing Qt's and the
# standard library's headers (about three quarters of it in a window's file); each target family
# below parses them once into a precompiled header, and the other targets of the family reuse it
# (a test program is one file: a header of its own would cost more than it saves).
#
# The first target of a family builds the header; it has the fewest compile definitions of the
# family, since a reused header must not have a macro defined that the file using it lacks (GCC
# and clang check this; GCC ignores the header and parses the text instead, clang stops).
option(QUILLOMAR_PCH "Precompile the Qt and standard library headers most files include" ON)

# The engine: QtCore and QtGui, no widget.
set(quillomar_pch_engine
    <algorithm> <array> <atomic> <cmath> <cstdint> <cstring> <functional> <limits> <memory>
    <mutex> <optional> <span> <vector>
    <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QIODevice> <QImage> <QList> <QLocale>
    <QPainter> <QSet> <QSize> <QString> <QStringList> <QThread>)
# The windows: the widget headers that many of their files include.
set(quillomar_pch_windows
    ${quillomar_pch_engine}
    <QAction> <QApplication> <QCheckBox> <QComboBox> <QDesktopServices> <QDialog> <QFileDialog>
    <QFrame> <QHBoxLayout> <QKeyEvent> <QLabel> <QMenu> <QMessageBox> <QMouseEvent> <QScreen>
    <QScrollBar> <QStackedWidget> <QTabBar> <QTimer> <QToolBar> <QUrl> <QVBoxLayout> <QWidget>)
# The tests: Qt Test, with the engine's or the windows' headers.
set(quillomar_pch_tests ${quillomar_pch_engine} <QtTest>)
set(quillomar_pch_window_tests ${quillomar_pch_windows} <QtTest>)

# Gives target the precompiled headers of family (engine, windows, tests or window_tests).
function(quillomar_use_pch target family)
  if(NOT QUILLOMAR_PCH)
    return()
  endif()
  get_property(owner GLOBAL PROPERTY quillomar_pch_owner_${family})
  if(owner)
    target_precompile_headers(${target} REUSE_FROM ${owner})
  else()
    target_precompile_headers(${target} PRIVATE ${quillomar_pch_${family}})
    set_property(GLOBAL PROPERTY quillomar_pch_owner_${family} ${target})
  endif()
endfunction()
