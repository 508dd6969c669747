#pragma once

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "app/PreviewPane.h"
#include "app/uMain.h"
#include "common/TestSupport.h"

// A fresh program folder for one window: Data/ with the shipped files, or without its named
// settings when bare (a first start), and no Setup.ini.
inline std::unique_ptr<QTemporaryDir> MakeAppDir(bool withNamedSettings = true) {
  auto dir = std::make_unique<QTemporaryDir>();
  const QDir data(SourceDir() + QStringLiteral("/data/Data"));
  QDir().mkpath(dir->path() + QStringLiteral("/Data"));
  for (const QString& name : data.entryList(QDir::Files)) {
    if (!withNamedSettings && name.endsWith(QStringLiteral(".set"))) continue;
    QFile::copy(data.filePath(name), dir->path() + QStringLiteral("/Data/") + name);
  }
  return dir;
}

inline QString AppDirOf(const QTemporaryDir& dir) { return dir.path() + QLatin1Char('/'); }

// A main window over appDir, shown and activated as at start-up.
inline std::unique_ptr<TfrmMain> OpenWindow(const QString& appDir) {
  auto window = std::make_unique<TfrmMain>(appDir);
  window->show();
  window->activateWindow();
  if (!QTest::qWaitForWindowActive(window.get())) qWarning("window not active");
  return window;
}

// Runs a load on the window and waits until it has ended. The window is active again
// afterwards (the offscreen platform passes the activation to the loading dialog and loses it
// when the dialog hides, where a window manager would give it back).
template <typename F>
bool AddAndWait(TfrmMain& window, F&& startLoad, int timeoutMs = 20000) {
  QSignalSpy done(&window, &TfrmMain::PicturesAdded);
  startLoad();
  const bool ended = done.count() > 0 || done.wait(timeoutMs);
  window.activateWindow();
  return ended && QTest::qWaitForWindowActive(&window);
}

// Waits until both previews show the newest request: a preview that takes long is built off
// the window thread and arrives later.
inline bool WaitForPreviews(const TfrmMain& window, int timeoutMs = 20000) {
  return QTest::qWaitFor([&] { return !window.Previews->Busy(); }, timeoutMs);
}

inline QString Example(const QString& name) {
  return QDir::toNativeSeparators(SourceDir() + QStringLiteral("/examples/") + name);
}

inline QStringList ListPaths(const TfrmMain& window) { return window.PictureListData.Paths(); }

// The text of the message the window shows without waiting for it (a load's notice), which is
// then closed; empty when none is shown.
inline QString TakeNotice(TfrmMain& window) {
  auto* box = window.findChild<QMessageBox*>(QStringLiteral("NoticeBox"));
  if (!box || !box->isVisible()) return {};
  const QString text = box->text();
  box->setObjectName(QString());
  box->close();
  return text;
}

// Answers the next message box with button when it appears.
inline void AnswerNextMessageBox(QMessageBox::StandardButton button) {
  QTimer::singleShot(0, [button] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
      box->button(button)->click();
  });
}

// Runs act on the next modal dialog of type T once it is shown (the dialog is opened by what
// the caller does next, which waits in the dialog's own event loop). act must close it.
template <typename T, typename F>
void OnNextModal(F act) {
  auto* poll = new QTimer;
  poll->setInterval(10);
  auto tries = std::make_shared<int>(0);
  QObject::connect(poll, &QTimer::timeout, [poll, tries, act] {
    T* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
    if (!dialog && ++*tries < 500) return;
    poll->stop();
    poll->deleteLater();
    if (dialog) act(dialog);
  });
  poll->start();
}
