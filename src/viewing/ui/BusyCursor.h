#pragma once

// The program's busy cursor (the arrow with the busy sign: the windows stay usable) while work
// is under way for a window. Each holder sets it at most once, so holders can be on and off in
// any order; it goes when the last one is off or destroyed.
class TBusyCursor {
 public:
  TBusyCursor() = default;
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;
  ~TBusyCursor() { Set(false); }

  void Set(bool on);
  bool IsOn() const { return On; }

 private:
  bool On = false;
};
