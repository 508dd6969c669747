#pragma once

// What the files behind Metadata.h share about the metadata library: setting it up once, and
// counting the errors it reports while it reads a block. Used by imaging/Metadata*.cpp only.

namespace MetadataLibrary {

// Sets the library up on first use, from any thread: its messages are never printed (they are
// counted, see ErrorCount), and its XMP toolkit is made safe for several threads.
void Start();

// Counts the errors the library reports on the calling thread while it lives (a damaged entry,
// a directory read twice, an XMP packet that is not valid). Starts the library.
class ErrorCount {
 public:
  ErrorCount();
  ~ErrorCount();
  ErrorCount(const ErrorCount&) = delete;
  ErrorCount& operator=(const ErrorCount&) = delete;

  int Errors() const { return Count; }

 private:
  int Count = 0;
  int* Outer;
};

// Runs f while no other thread uses the XMP toolkit.
template <typename F>
auto WithXmpToolkit(F&& f) -> decltype(f());

void LockXmpToolkit();
void UnlockXmpToolkit();

template <typename F>
auto WithXmpToolkit(F&& f) -> decltype(f()) {
  struct Guard {
    Guard() { LockXmpToolkit(); }
    ~Guard() { UnlockXmpToolkit(); }
  } guard;
  return f();
}

}  // namespace MetadataLibrary
