#include "loader/tag_cursor.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace tavrin::loader {

namespace {

bool isJsSpace(unsigned char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Skips leading white space the way number parsing in DXF readers has always done: ASCII
// white space plus the no-break space (C2 A0) and the byte-order mark (EF BB BF).
std::string_view skipSpace(std::string_view v) noexcept {
  std::size_t i = 0;
  while (i < v.size()) {
    const auto c = static_cast<unsigned char>(v[i]);
    if (isJsSpace(c)) {
      ++i;
    } else if (c == 0xC2 && i + 1 < v.size() && static_cast<unsigned char>(v[i + 1]) == 0xA0) {
      i += 2;
    } else if (c == 0xEF && i + 2 < v.size() && static_cast<unsigned char>(v[i + 1]) == 0xBB &&
               static_cast<unsigned char>(v[i + 2]) == 0xBF) {
      i += 3;
    } else {
      break;
    }
  }
  return v.substr(i);
}

}  // namespace

double parseNumber(std::string_view v, double fallback) noexcept {
  v = skipSpace(v);
  if (v.empty()) return fallback;
  bool negative = false;
  if (v.front() == '+' || v.front() == '-') {
    negative = v.front() == '-';
    v.remove_prefix(1);
  }
  // from_chars takes no sign of its own and would also read "inf"/"nan"; neither is a
  // finite number, so both end at the fallback either way.
  if (v.empty() || v.front() == '+' || v.front() == '-') return fallback;
  // Most drawing numbers are short plain decimals ("12.5", "-3"): with at most 15 digits
  // the digits form an exact integer and one division by an exact power of ten rounds
  // correctly, so from_chars is needed only for longer forms and exponents.
  {
    static constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    std::uint64_t mantissa = 0;
    int digits = 0;
    int fraction = -1;
    std::size_t i = 0;
    for (; i < v.size(); ++i) {
      const char c = v[i];
      if (c >= '0' && c <= '9') {
        mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
        if (++digits > 15) break;
        if (fraction >= 0) ++fraction;
      } else if (c == '.' && fraction < 0) {
        fraction = 0;
      } else {
        break;
      }
    }
    const bool exponent = i < v.size() && (v[i] == 'e' || v[i] == 'E');
    if (digits > 0 && digits <= 15 && !exponent) {
      double out = static_cast<double>(mantissa);
      if (fraction > 0) out /= kPow10[fraction];
      return negative ? -out : out;
    }
  }
  double out = 0;
  auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
  if (ec == std::errc::result_out_of_range) {
    // Overflow is not finite; underflow is a tiny number that reads as 0.
    return fallback;
  }
  if (ec != std::errc() || !std::isfinite(out)) return fallback;
  (void)ptr;
  return negative ? -out : out;
}

std::int64_t parseInteger(std::string_view v, std::int64_t fallback) noexcept {
  v = skipSpace(v);
  bool negative = false;
  if (!v.empty() && (v.front() == '+' || v.front() == '-')) {
    negative = v.front() == '-';
    v.remove_prefix(1);
  }
  if (v.empty() || v.front() < '0' || v.front() > '9') return fallback;
  std::int64_t out = 0;
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  for (char c : v) {
    if (c < '0' || c > '9') break;
    const int d = c - '0';
    if (out > (kMax - d) / 10) {
      out = kMax;  // saturate; absurd values are clamped by the readers
      break;
    }
    out = out * 10 + d;
  }
  return negative ? -out : out;
}

std::size_t TagRecord::find(std::int32_t code, std::size_t from) const noexcept {
  for (std::size_t i = m_begin + from; i < m_end; ++i) {
    if (m_list->code(i) == code) return i - m_begin;
  }
  return npos;
}

std::string_view TagRecord::str(std::int32_t code, std::string_view fallback) const noexcept {
  const std::size_t i = find(code);
  return i == npos ? fallback : valueAt(i);
}

double TagRecord::num(std::int32_t code, double fallback) const noexcept {
  const std::size_t i = find(code);
  return i == npos ? fallback : parseNumber(valueAt(i), fallback);
}

std::int64_t TagRecord::integer(std::int32_t code, std::int64_t fallback) const noexcept {
  const std::size_t i = find(code);
  return i == npos ? fallback : parseInteger(valueAt(i), fallback);
}

Point3 TagRecord::vec(std::int32_t code, Point3 fallback) const noexcept {
  if (!has(code)) return fallback;
  return {num(code), num(code + 10), num(code + 20)};
}

double TagRecord::numAfter(std::size_t i, std::int32_t code, double fallback) const noexcept {
  const std::size_t j = find(code, i);
  return j == npos ? fallback : parseNumber(valueAt(j), fallback);
}

TagRecord TagCursor::record() noexcept {
  const std::string_view type = done() ? std::string_view{} : value();
  if (!done()) ++pos;
  const std::size_t begin = pos;
  const std::size_t n = list->size();
  const std::int32_t* codes = list->codes.data();
  while (pos < n && codes[pos] != 0) ++pos;
  return TagRecord(list, type, begin, pos);
}

void TagCursor::skipToNext() noexcept {
  const std::size_t n = list->size();
  if (pos < n) ++pos;
  const std::int32_t* codes = list->codes.data();
  while (pos < n && codes[pos] != 0) ++pos;
}

}  // namespace tavrin::loader
