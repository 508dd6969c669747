#pragma once

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

#include "app/window/PreviewPane.h"
#include "app/window/TaskPane.h"
#include "app/window/pages/OptionControls.h"
#include "app/window/pages/OutputPage.h"
#include "app/window/pages/RenamePage.h"
#include "app/window/pages/ResizePage.h"
#include "app/window/pages/WatermarkPage.h"
#include "app/window/uMain.h"
#include "common/TestSupport.h"
#include "pictures/PictureListModel.h"
#include "pictures/ui/PictureListView.h"

// --- The window's parts, found as a user's script would find them: by their object names.

// The child of parent named name, of type T; a missing or differently typed part stops the
// test program with its name, since every later step would act on nothing.
template <typename T>
T* Named(const QObject& parent, const QString& name) {
  T* child = parent.findChild<T*>(name);
  if (!child) qFatal("no %s named \"%s\"", T::staticMetaObject.className(), qPrintable(name));
  return child;
}

// The window's action of that object name ("ActStart", "ActPreview", ...).
inline QAction* ActionOf(const TfrmMain& w, const QString& name) { return Named<QAction>(w, name); }
inline TPreviewPane* PreviewsOf(const TfrmMain& w) {
  return Named<TPreviewPane>(w, QStringLiteral("Previews"));
}
// The stack of the list page and the four option pages (TfrmMain::OptionPageIndex).
inline QStackedWidget* OptionPagesOf(const TfrmMain& w) {
  return Named<QStackedWidget>(w, QStringLiteral("plOption"));
}
inline TPictureListView* PictureListOf(const TfrmMain& w) {
  return Named<TPictureListView>(w, QStringLiteral("PictureList"));
}
// The rows of the picture list, as its view shows them.
inline PictureListModel& ListModelOf(const TfrmMain& w) {
  auto* model = qobject_cast<PictureListModel*>(PictureListOf(w)->model());
  if (!model) qFatal("the picture list shows no PictureListModel");
  return *model;
}
inline TResizePage* ResizePageOf(const TfrmMain& w) {
  return Named<TResizePage>(w, QStringLiteral("spResize"));
}
inline TWatermarkPage* WatermarkPageOf(const TfrmMain& w) {
  return Named<TWatermarkPage>(w, QStringLiteral("spWatermark"));
}
inline TRenamePage* RenamePageOf(const TfrmMain& w) {
  return Named<TRenamePage>(w, QStringLiteral("spRename"));
}
inline TOutputPage* OutputPageOf(const TfrmMain& w) {
  return Named<TOutputPage>(w, QStringLiteral("spOutput"));
}
inline TTaskPane* TaskPaneOf(const TfrmMain& w) {
  return Named<TTaskPane>(w, QStringLiteral("plLeft"));
}
// A section of the task pane ("XPBarFile", "XPBarCommand", "XPBarTools").
inline TTaskSection* SectionOf(const TfrmMain& w, const QString& name) {
  return Named<TTaskSection>(w, name);
}
// The status line under the list: the total, a run's progress and its summary.
inline QLabel* StatusLineOf(const TfrmMain& w) {
  return Named<QLabel>(w, QStringLiteral("lbTotal"));
}
// The preview's refresh delay of typed changes.
inline QTimer* PreviewTimerOf(const TfrmMain& w) {
  return Named<QTimer>(w, QStringLiteral("TimerMain"));
}
// The control that shows a field of the job (the font dialog for the font fields), by the
// name the binding table gives it; nullptr for a field without one.
inline QObject* ControlOf(const TfrmMain& w, JobField field) {
  const char* name = ControlNameOf(field);
  return name ? Named<QObject>(w, QString::fromLatin1(name)) : nullptr;
}
// The folder the picture dialogs start in, as the window's options hold it.
inline QString InitDirOf(const TfrmMain& w) { return w.Settings().Text(JobField::InitDir); }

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

// Changes the options the window shows as change makes them, as a load of named settings
// would show them.
inline void ChangeOptions(TfrmMain& window, const std::function<void(JobSettings&)>& change) {
  JobSettings settings = window.Settings();
  change(settings);
  window.AssignSettings(settings);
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
  const TPreviewPane* previews = PreviewsOf(window);
  return QTest::qWaitFor([&] { return !previews->Busy(); }, timeoutMs);
}

inline QString Example(const QString& name) {
  return QDir::toNativeSeparators(SourceDir() + QStringLiteral("/examples/") + name);
}

inline QStringList ListPaths(const TfrmMain& window) { return ListModelOf(window).Paths(); }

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

// Watches for message boxes while it lives: each one is noted and answered with answer (or
// closed, when it has no such button), so that a question nobody expected is seen instead of
// hanging the test, and one that does not come leaves nothing behind for later tests.
class MessageWatch {
 public:
  struct Box {
    QString Text;
    QString Informative;
    QMessageBox::StandardButtons Buttons;
    QMessageBox::StandardButton Default = QMessageBox::NoButton;
  };

  explicit MessageWatch(QMessageBox::StandardButton answer = QMessageBox::Cancel) {
    Timer.setInterval(10);
    QObject::connect(&Timer, &QTimer::timeout, [this, answer] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) return;
      Seen.append({box->text(), box->informativeText(), box->standardButtons(),
                   box->defaultButton() ? box->standardButton(box->defaultButton())
                                        : QMessageBox::NoButton});
      if (QAbstractButton* button = box->button(answer))
        button->click();
      else
        box->reject();
    });
    Timer.start();
  }

  QStringList Texts() const {
    QStringList texts;
    for (const Box& box : Seen) texts << box.Text;
    return texts;
  }
  QList<Box> Seen;

 private:
  QTimer Timer;
};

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

// A window over a fresh program folder listing the four example photos (Garden, LadyBird,
// Storm, YellowFlower), copied into src/ of a work folder, with out/ beside it as the
// destination. change adjusts the options further before the photos are dropped.
struct ExamplePhotosWindow {
  std::unique_ptr<QTemporaryDir> App = MakeAppDir();
  QTemporaryDir Work;
  QString Src = Work.filePath(QStringLiteral("src/"));
  QString Out = Work.filePath(QStringLiteral("out/"));
  QStringList Paths;
  std::unique_ptr<TfrmMain> Window;

  explicit ExamplePhotosWindow(const std::function<void(JobSettings&)>& change = {}) {
    QDir().mkpath(Src);
    QDir().mkpath(Out);
    for (const char* name : {"Garden.jpg", "LadyBird.jpg", "Storm.jpg", "YellowFlower.jpg"}) {
      QFile::copy(Example(QLatin1String(name)), Src + QLatin1String(name));
      Paths.append(Src + QLatin1String(name));
    }
    Window = OpenWindow(AppDirOf(*App));
    ChangeOptions(*Window, [&](JobSettings& settings) {
      settings.SetText(JobField::OutputFolder, Out);
      if (change) change(settings);
    });
    if (!AddAndWait(*Window, [&] { Window->DropFiles(Paths); })) qWarning("not listed");
  }

  void SetOutputFolder(const QString& folder) {
    ChangeOptions(*Window, [&](JobSettings& s) { s.SetText(JobField::OutputFolder, folder); });
  }
};
