#include "util/Sha256.h"

#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#include <immintrin.h>
#define QUILLOMAR_SHA_NI 1
#endif

namespace {

#ifdef QUILLOMAR_SHA_NI

alignas(16) constexpr std::uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// Hashes count 64-byte blocks into state (a..h). The instructions keep the state as the word
// pairs ABEF and CDGH; each group of four rounds takes four message words, the later ones
// computed from the earlier sixteen by the message-schedule instructions.
__attribute__((target("sha,sse4.1"))) void HashBlocks(std::uint32_t* state,
                                                      const std::uint8_t* data, std::size_t count) {
  const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  __m128i cdab = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0xB1);
  __m128i efgh =
      _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4)), 0x1B);
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);

  for (; count > 0; --count, data += 64) {
    const __m128i abefBefore = abef;
    const __m128i cdghBefore = cdgh;
    __m128i words[4];
    for (int group = 0; group < 16; ++group) {
      __m128i& w = words[group & 3];
      if (group < 4) {
        w = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * group)),
                             byteSwap);
      } else {
        // W[t] = s1(W[t-2]) + W[t-7] + s0(W[t-15]) + W[t-16], four at a time: w still holds
        // the words of group - 4.
        const __m128i& previous = words[(group - 1) & 3];
        __m128i next = _mm_sha256msg1_epu32(w, words[(group - 3) & 3]);
        next = _mm_add_epi32(next, _mm_alignr_epi8(previous, words[(group - 2) & 3], 4));
        w = _mm_sha256msg2_epu32(next, previous);
      }
      __m128i message =
          _mm_add_epi32(w, _mm_load_si128(reinterpret_cast<const __m128i*>(kRound + 4 * group)));
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, message);
      message = _mm_shuffle_epi32(message, 0x0E);
      abef = _mm_sha256rnds2_epu32(abef, cdgh, message);
    }
    abef = _mm_add_epi32(abef, abefBefore);
    cdgh = _mm_add_epi32(cdgh, cdghBefore);
  }

  const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

// Asked of CPUID itself: not every compiler's __builtin_cpu_supports knows "sha" (clang 14 does
// not). Leaf 1 gives SSE4.1 (ECX bit 19), leaf 7 the SHA extensions (EBX bit 29).
bool ProcessorHasSha() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || !(ecx & bit_SSE4_1)) return false;
  if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
  return (ebx & bit_SHA) != 0;
}

#endif

constexpr std::uint32_t kInitial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                       0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

}  // namespace

bool Sha256::Accelerated() {
#ifdef QUILLOMAR_SHA_NI
  static const bool has = ProcessorHasSha();
  return has;
#else
  return false;
#endif
}

Sha256::Sha256() : Fast(Accelerated()), Portable(QCryptographicHash::Sha256) {
  std::memcpy(State.data(), kInitial, sizeof kInitial);
}

void Sha256::Add(QByteArrayView bytes) {
  if (!Fast) {
    Portable.addData(bytes);
    return;
  }
#ifdef QUILLOMAR_SHA_NI
  auto data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::size_t size = std::size_t(bytes.size());
  if (size == 0) return;  // an empty view may have no data pointer
  Length += size;
  if (PendingBytes > 0) {
    const std::size_t take = std::min<std::size_t>(size, std::size_t(64 - PendingBytes));
    std::memcpy(Pending.data() + PendingBytes, data, take);
    PendingBytes += int(take);
    data += take;
    size -= take;
    if (PendingBytes < 64) return;
    HashBlocks(State.data(), Pending.data(), 1);
    PendingBytes = 0;
  }
  HashBlocks(State.data(), data, size / 64);
  data += size - size % 64;
  std::memcpy(Pending.data(), data, size % 64);
  PendingBytes = int(size % 64);
#endif
}

QByteArray Sha256::Result() {
  if (!Fast) return Portable.result();
#ifdef QUILLOMAR_SHA_NI
  // The padding: a 1 bit, zeros up to 8 bytes short of a block, the length in bits big-endian.
  const std::uint64_t bits = Length * 8;
  std::uint8_t tail[72] = {0x80};
  const std::size_t zeros = std::size_t((PendingBytes < 56 ? 56 : 120) - PendingBytes);
  for (int i = 0; i < 8; ++i) tail[zeros + std::size_t(i)] = std::uint8_t(bits >> (56 - 8 * i));
  Add(QByteArrayView(reinterpret_cast<const char*>(tail), qsizetype(zeros + 8)));
  QByteArray digest(32, Qt::Uninitialized);
  for (int i = 0; i < 8; ++i)
    for (int b = 0; b < 4; ++b) digest[4 * i + b] = char(State[std::size_t(i)] >> (24 - 8 * b));
  return digest;
#else
  return {};
#endif
}

QByteArray Sha256::Hash(QByteArrayView bytes) {
  Sha256 hash;
  hash.Add(bytes);
  return hash.Result();
}
