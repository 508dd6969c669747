#include "imaging/MetadataLibrary.h"

#include <exiv2/exiv2.hpp>
#include <mutex>

namespace MetadataLibrary {
namespace {

// The error counter of the calling thread, while an ErrorCount lives on it.
thread_local int* tErrors = nullptr;

// The library's message handler: a program that prints nothing counts its errors instead.
void CountMessage(int level, const char*) {
  if (level >= Exiv2::LogMsg::error && tErrors) ++*tErrors;
}

// The XMP toolkit registers namespaces in shared tables; every use of it, and the library's
// own registrations from inside a use, take this lock.
std::recursive_mutex& XmpLock() {
  static std::recursive_mutex lock;
  return lock;
}

void LockForToolkit(void*, bool lock) {
  if (lock)
    XmpLock().lock();
  else
    XmpLock().unlock();
}

}  // namespace

void Start() {
  static std::once_flag once;
  std::call_once(once, [] {
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::error);
    Exiv2::LogMsg::setHandler(CountMessage);
    Exiv2::XmpParser::initialize(LockForToolkit, nullptr);
  });
}

ErrorCount::ErrorCount() : Outer(tErrors) {
  Start();
  tErrors = &Count;
}

ErrorCount::~ErrorCount() { tErrors = Outer; }

void LockXmpToolkit() {
  Start();
  XmpLock().lock();
}

void UnlockXmpToolkit() { XmpLock().unlock(); }

}  // namespace MetadataLibrary
