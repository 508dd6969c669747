#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QCryptographicHash>
#include <array>
#include <cstdint>

// SHA-256 of a stream of bytes. On processors with the SHA extensions the blocks are hashed
// with them (about ten times the speed of the portable code); elsewhere QCryptographicHash
// does the work. Either way the digest is the standard one.
class Sha256 {
 public:
  Sha256();
  void Add(QByteArrayView bytes);
  // The 32-byte digest of everything added; the object is spent afterwards.
  QByteArray Result();

  static QByteArray Hash(QByteArrayView bytes);
  // Whether the processor's SHA extensions do the hashing.
  static bool Accelerated();

 private:
  bool Fast;
  QCryptographicHash Portable;
  std::array<std::uint32_t, 8> State{};
  std::array<std::uint8_t, 64> Pending{};
  int PendingBytes = 0;
  std::uint64_t Length = 0;
};
