#pragma once

#include <QWidget>

class QCheckBox;

// How a change of an option reaches the destination preview.
enum class DestinationRefresh {
  Update,   // through the action "Update DesEnView" (and the section captions)
  IfShown,  // the destination preview at once, when its page is shown
  Always,   // the destination preview at once, whichever preview page is shown
  Delayed,  // restart the preview's refresh delay (typed fields)
};

// A page of the option area (plOption). Its controls are the store of some JobSettings
// fields (the binding is TOptionControls); the page holds their change reactions. Whatever
// needs the main window goes out through one signal, DestinationAffected.
class TOptionPage : public QWidget {
  Q_OBJECT

 public:
  using QWidget::QWidget;

  // The main window's ChangeLock: while set, option changes do no follow-up work. Pages that
  // hold the lock while they set controls themselves (the width/height coupling, the size
  // presets) set and clear it.
  void SetChangeLock(bool* lock) { Lock = lock; }

 signals:
  // An option changed the destination picture: the window refreshes its preview as asked.
  void DestinationAffected(DestinationRefresh how);

 protected:
  bool Locked() const { return Lock && *Lock; }
  void SetLocked(bool on) const {
    if (Lock) *Lock = on;
  }

 private:
  bool* Lock = nullptr;
};

// An option page that begins with a bold step check box ("I want to ... my pictures"), which
// switches the page's processing step on or off.
class TStepPage : public TOptionPage {
  Q_OBJECT

 public:
  using TOptionPage::TOptionPage;

  QCheckBox* StepBox() const { return Box; }

 signals:
  // The step check box changed, by the user or by a load.
  void StepChanged(bool on);

 protected:
  // Gives the form's step check box its look and its signal; call once from the page's
  // constructor.
  void SetUpStepBox(QCheckBox* box);

 private:
  QCheckBox* Box = nullptr;
};
