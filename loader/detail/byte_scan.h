#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Word-at-a-time byte scans for the tag reader's hot loops. Each reads 8 bytes at a time
// through memcpy (no alignment or aliasing assumptions) and finishes byte by byte.
namespace tavrin::loader::detail {

inline constexpr std::uint64_t kOnes = 0x0101010101010101ull;
inline constexpr std::uint64_t kHighs = 0x8080808080808080ull;

inline std::uint64_t load64(const std::uint8_t* p) noexcept {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// High bit set in each byte of `w` that is zero. Only the lowest flagged byte is exact,
// which is all the scans below use.
inline std::uint64_t zeroBytes(std::uint64_t w) noexcept {
  return (w - kOnes) & ~w & kHighs;
}

// The first index at or after `i` whose byte is 0x80 or above, or `n`.
inline std::size_t skipAscii(const std::uint8_t* data, std::size_t i, std::size_t n) noexcept {
  while (i + 8 <= n) {
    const std::uint64_t high = load64(data + i) & kHighs;
    if (high) return i + static_cast<std::size_t>(std::countr_zero(high) / 8);
    i += 8;
  }
  while (i < n && data[i] < 0x80) ++i;
  return i;
}

// The first index at or after `i` whose byte is CR or LF, or `n`.
inline std::size_t findLineEnd(const std::uint8_t* data, std::size_t i, std::size_t n) noexcept {
  while (i + 8 <= n) {
    const std::uint64_t w = load64(data + i);
    const std::uint64_t hit = zeroBytes(w ^ (kOnes * '\n')) | zeroBytes(w ^ (kOnes * '\r'));
    if (hit) return i + static_cast<std::size_t>(std::countr_zero(hit) / 8);
    i += 8;
  }
  while (i < n && data[i] != '\n' && data[i] != '\r') ++i;
  return i;
}

// As findLineEnd, and also sets `high` when a byte of 0x80 or above stands before the end.
inline std::size_t findLineEndNoting(const std::uint8_t* data, std::size_t i, std::size_t n,
                                     bool& high) noexcept {
  while (i + 8 <= n) {
    const std::uint64_t w = load64(data + i);
    const std::uint64_t hit = zeroBytes(w ^ (kOnes * '\n')) | zeroBytes(w ^ (kOnes * '\r'));
    if (hit) {
      const int at = std::countr_zero(hit) / 8;
      const std::uint64_t before = at == 0 ? 0 : (~0ull >> (64 - 8 * at));
      if (w & kHighs & before) high = true;
      return i + static_cast<std::size_t>(at);
    }
    if (w & kHighs) high = true;
    i += 8;
  }
  while (i < n && data[i] != '\n' && data[i] != '\r') {
    if (data[i] >= 0x80) high = true;
    ++i;
  }
  return i;
}

}  // namespace tavrin::loader::detail
