#pragma once

// While held, option changes do no follow-up work: the preview's refresh delay does not
// restart and the width/height coupling does not follow. The main window holds it from its
// creation until it is first activated; a page holds it with a Guard while it sets its own
// controls (the coupling, the size presets). One lock is shared by reference.
class TChangeLock {
 public:
  bool Held() const { return On; }
  // Holds or releases the lock outright (the window's hold until its activation).
  void Set(bool on) { On = on; }

  // Holds the lock for its own lifetime, then puts back what it found.
  class Guard {
   public:
    explicit Guard(TChangeLock& lock) : Lock(lock), Was(lock.On) { Lock.On = true; }
    ~Guard() { Lock.On = Was; }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

   private:
    TChangeLock& Lock;
    bool Was;
  };

 private:
  bool On = false;
};
