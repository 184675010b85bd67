#include "loader/tag_reader.h"

#include <bit>
#include <charconv>
#include <cstring>
#include <limits>
#include <string>

#include "loader/cancellation.h"
#include "loader/detail/byte_scan.h"
#include "loader/text_decoding.h"

namespace tavrin::loader {

namespace {

// Offsets and lengths of values are 32-bit to keep a tag at 12 bytes; larger inputs are
// refused rather than silently wrapped.
constexpr std::size_t kMaxBuffer = 0xFFFF'FFF0u;

std::size_t utf8SpaceAt(const std::uint8_t* s, std::size_t i, std::size_t n) noexcept {
  const std::uint8_t b = s[i];
  if (b == ' ' || (b >= 0x09 && b <= 0x0D)) return 1;
  if (b < 0xC2) return 0;
  if (b == 0xC2) return (i + 1 < n && s[i + 1] == 0xA0) ? 2 : 0;
  if (i + 2 >= n) return 0;
  const std::uint8_t b1 = s[i + 1];
  const std::uint8_t b2 = s[i + 2];
  if (b == 0xE1) return (b1 == 0x9A && b2 == 0x80) ? 3 : 0;
  if (b == 0xE2) {
    if (b1 == 0x80 && ((b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF)) {
      return 3;
    }
    return (b1 == 0x81 && b2 == 0x9F) ? 3 : 0;
  }
  if (b == 0xE3) return (b1 == 0x80 && b2 == 0x80) ? 3 : 0;
  if (b == 0xEF) return (b1 == 0xBB && b2 == 0xBF) ? 3 : 0;
  return 0;
}

// Length of the white-space character that ends at `end` (exclusive), or 0.
std::size_t utf8SpaceBefore(const std::uint8_t* s, std::size_t begin, std::size_t end) noexcept {
  const std::uint8_t b = s[end - 1];
  if (b == ' ' || (b >= 0x09 && b <= 0x0D)) return 1;
  if (b < 0x80) return 0;
  if (end - begin >= 2 && utf8SpaceAt(s, end - 2, end) == 2) return 2;
  if (end - begin >= 3 && utf8SpaceAt(s, end - 3, end) == 3) return 3;
  return 0;
}

// Trims Unicode white space (as JavaScript's trim does: ASCII space and controls, no-break
// space, the byte-order mark and the Zs separators) off both ends of [b, e).
void trim(const std::uint8_t* s, std::size_t& b, std::size_t& e) noexcept {
  while (b < e) {
    const std::size_t k = utf8SpaceAt(s, b, e);
    if (!k) break;
    b += k;
  }
  while (e > b) {
    const std::size_t k = utf8SpaceBefore(s, b, e);
    if (!k) break;
    e -= k;
  }
}

bool keepsValueAsIs(std::int32_t code) noexcept {
  return code == 1 || code == 3 || (code >= 300 && code <= 309) || code == 1000;
}

// Group code of a line: optional sign and leading decimal digits; false when there is no
// digit. Out-of-range codes clamp; no real file has them.
bool parseCode(const std::uint8_t* s, std::size_t b, std::size_t e, std::int32_t& code) noexcept {
  bool negative = false;
  if (b < e && (s[b] == '+' || s[b] == '-')) {
    negative = s[b] == '-';
    ++b;
  }
  if (b >= e || s[b] < '0' || s[b] > '9') return false;
  std::int64_t v = 0;
  while (b < e && s[b] >= '0' && s[b] <= '9') {
    if (v < 0x7FFF'FFFF) v = v * 10 + (s[b] - '0');
    ++b;
  }
  if (v > 0x7FFF'FFFF) v = 0x7FFF'FFFF;
  code = static_cast<std::int32_t>(negative ? -v : v);
  return true;
}

std::size_t afterLineBreak(const std::uint8_t* s, std::size_t e, std::size_t n) noexcept {
  return (s[e] == '\r' && e + 1 < n && s[e + 1] == '\n') ? e + 2 : e + 1;
}

void pushValue(TagList& tags, std::int32_t code, std::size_t b, std::size_t e) {
  const char* p = reinterpret_cast<const char*>(tags.text.data()) + b;
  const std::string_view v(p, e - b);
  if (std::memchr(p, '\\', v.size()) != nullptr) {
    std::string decoded = decodeUnicodeEscapes(v);
    if (decoded != v) {
      tags.pushExtra(code, decoded);
      return;
    }
  }
  tags.pushText(code, b, e - b);
}

// Trims (unless the code keeps its value as it stands), replaces escapes and stores a value
// that had to be decoded first.
void pushDecodedValue(TagList& tags, std::int32_t code, std::string_view decoded) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(decoded.data());
  std::size_t b = 0;
  std::size_t e = decoded.size();
  if (!keepsValueAsIs(code)) trim(s, b, e);
  const std::string_view v = decoded.substr(b, e - b);
  if (v.find('\\') != std::string_view::npos) {
    tags.pushExtra(code, decodeUnicodeEscapes(v));
  } else {
    tags.pushExtra(code, v);
  }
}

LoadResult<TagList> readText(Bytes bytes, const FractionCallback& progress) {
  const std::string label = detectEncoding(bytes);
  std::size_t base = 0;
  if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) base = 3;
  if (bytes.size() > kMaxBuffer) return loadFailure("tooLarge");

  TagList tags;
  // Single-byte code pages are decoded value by value, and only where a value is not ASCII:
  // drawings are mostly numbers, so the file's own bytes serve as the text buffer and no
  // decoded copy of the whole file is made.
  const detail::SingleByteDecoder* singleByte =
      label == "utf-8" ? nullptr : detail::SingleByteDecoder::forLabel(label);
  const std::string_view rest(reinterpret_cast<const char*>(bytes.data()) + base,
                              bytes.size() - base);
  if (singleByte || (label == "utf-8" && isValidUtf8(rest))) {
    tags.text = std::move(bytes);
  } else {
    Bytes decoded;
    if (!detail::decodeInto(decoded, bytes.data() + base, bytes.size() - base, label) &&
        !detail::decodeInto(decoded, bytes.data() + base, bytes.size() - base, "windows-1252")) {
      return loadFailure("internal", "dekodér textu " + label + " není k dispozici");
    }
    Bytes().swap(bytes);  // the raw bytes are no longer needed; free them before tagging
    tags.text = std::move(decoded);
    base = 0;
    if (tags.text.size() > kMaxBuffer) return loadFailure("tooLarge");
  }

  const std::uint8_t* s = tags.text.data();
  const std::size_t n = tags.text.size();
  const std::size_t span = n - base;
  // Tags average 7 to 17 bytes. Reserving for the short end costs address space only: pages
  // that are never written are never made resident.
  tags.codes.reserve(span / 6 + 16);
  tags.refs.reserve(span / 6 + 16);

  const std::size_t reportStep = span / 50 > 0 ? span / 50 : 1;
  std::size_t nextReport = base + reportStep;
  std::size_t line = base;
  std::string scratch;
  while (true) {
    bool codeHigh = false;
    bool valueHigh = false;
    const std::size_t codeEnd = detail::findLineEndNoting(s, line, n, codeHigh);
    if (codeEnd == n) break;  // an odd last line has no value: ignored
    const std::size_t valueBegin = afterLineBreak(s, codeEnd, n);
    const std::size_t valueEnd = detail::findLineEndNoting(s, valueBegin, n, valueHigh);
    const bool valueIsLast = valueEnd == n;

    std::size_t cb = line;
    std::size_t ce = codeEnd;
    const std::uint8_t* cs = s;
    if (singleByte && codeHigh) {
      // A code line with non-ASCII bytes is never a valid code, but its white space must
      // be judged on the decoded text (a no-break space is white space).
      scratch.clear();
      singleByte->append(scratch, s + line, codeEnd - line);
      cs = reinterpret_cast<const std::uint8_t*>(scratch.data());
      cb = 0;
      ce = scratch.size();
    }
    trim(cs, cb, ce);
    if (cb == ce && valueIsLast) break;
    std::int32_t code = 0;
    if (!parseCode(cs, cb, ce, code)) {
      if (tags.empty()) return loadFailure("unknownFormat");
      return loadFailure("corrupted",
                         "neplatný skupinový kód na řádku " + std::to_string(2 * tags.size() + 1));
    }
    if (singleByte && valueHigh) {
      scratch.clear();
      singleByte->append(scratch, s + valueBegin, valueEnd - valueBegin);
      pushDecodedValue(tags, code, scratch);
    } else {
      std::size_t vb = valueBegin;
      std::size_t ve = valueEnd;
      if (!keepsValueAsIs(code)) trim(s, vb, ve);
      pushValue(tags, code, vb, ve);
    }
    if (tags.extra.size() > kMaxBuffer) return loadFailure("tooLarge");
    // The drawing ends at EOF. DOS-era programs append a 0x1A end-of-file byte, editors
    // append blank lines, and some writers pad with junk; none of it is read, so none of it
    // can make a complete drawing unreadable.
    if (code == 0 && tags.value(tags.size() - 1) == "EOF") break;

    if (valueIsLast) break;
    line = afterLineBreak(s, valueEnd, n);
    if (progress && line >= nextReport) {
      progress(static_cast<double>(line - base) / static_cast<double>(span));
      while (nextReport <= line) nextReport += reportStep;
    }
  }
  if (tags.empty()) return loadFailure("unknownFormat");
  if (progress) progress(1.0);
  return tags;
}

enum class BinKind : std::uint8_t { String, Double, Int16, Int32, Int64, Bool, Chunk };

BinKind binaryKind(std::int32_t c) noexcept {
  if (c >= 0 && c <= 9) return BinKind::String;
  if (c >= 10 && c <= 59) return BinKind::Double;
  if (c >= 60 && c <= 79) return BinKind::Int16;
  if (c >= 90 && c <= 99) return BinKind::Int32;
  if (c == 100 || c == 101 || c == 102 || c == 105) return BinKind::String;
  if (c >= 110 && c <= 149) return BinKind::Double;
  if (c >= 160 && c <= 169) return BinKind::Int64;
  if (c >= 170 && c <= 179) return BinKind::Int16;
  if (c >= 210 && c <= 239) return BinKind::Double;
  if (c >= 270 && c <= 289) return BinKind::Int16;
  if (c >= 290 && c <= 299) return BinKind::Bool;
  if (c >= 310 && c <= 319) return BinKind::Chunk;
  if (c >= 370 && c <= 389) return BinKind::Int16;
  if (c >= 400 && c <= 409) return BinKind::Int16;
  if (c >= 420 && c <= 429) return BinKind::Int32;
  if (c >= 440 && c <= 459) return BinKind::Int32;
  if (c >= 460 && c <= 469) return BinKind::Double;
  if (c == 1004) return BinKind::Chunk;
  if (c >= 1010 && c <= 1059) return BinKind::Double;
  if (c >= 1060 && c <= 1070) return BinKind::Int16;
  if (c == 1071) return BinKind::Int32;
  return BinKind::String;
}

template <typename T>
T readLe(const std::uint8_t* p) noexcept {
  using U = std::conditional_t<sizeof(T) == 8, std::uint64_t,
                               std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint16_t>>;
  U u = 0;
  for (std::size_t i = sizeof(T); i-- > 0;) {
    u = static_cast<U>((u << 8) | p[i]);
  }
  return std::bit_cast<T>(u);
}

LoadResult<TagList> readBinary(Bytes bytes) {
  if (bytes.size() > kMaxBuffer) return loadFailure("tooLarge");
  TagList tags;
  tags.text = std::move(bytes);
  const std::uint8_t* s = tags.text.data();
  const std::size_t n = tags.text.size();
  std::size_t p = kBinaryDxfSentinel.size();
  const bool wideCodes = p + 1 < n && s[p] == 0 && s[p + 1] == 0;
  // Binary tags average about 9 bytes; see the text reader on why over-reserving is cheap.
  tags.codes.reserve(n / 5 + 16);
  tags.refs.reserve(n / 5 + 16);
  tags.extra.reserve(n);
  char num[40];

  auto pushNumber = [&](std::int32_t code, const char* b, const char* e) {
    tags.pushExtra(code, std::string_view(b, static_cast<std::size_t>(e - b)));
  };

  while (p < n) {
    std::int32_t code = 0;
    if (wideCodes) {
      if (p + 2 > n) break;
      code = readLe<std::int16_t>(s + p);
      p += 2;
    } else {
      code = s[p++];
      if (code == 255) {
        if (p + 2 > n) break;
        code = readLe<std::int16_t>(s + p);
        p += 2;
      }
    }
    bool complete = true;
    switch (binaryKind(code)) {
      case BinKind::String: {
        const void* zero = std::memchr(s + p, 0, n - p);
        const std::size_t end =
            zero ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - s) : n;
        const std::string_view raw(reinterpret_cast<const char*>(s + p), end - p);
        std::string decoded;
        bool rewritten = false;
        if (!isValidUtf8(raw)) {
          decoded = decodeToUtf8(s + p, end - p, "windows-1250").value_or(std::string());
          rewritten = true;
        }
        const std::string_view current = rewritten ? std::string_view(decoded) : raw;
        if (current.find('\\') != std::string_view::npos) {
          std::string escaped = decodeUnicodeEscapes(current);
          if (escaped != current) {
            decoded = std::move(escaped);
            rewritten = true;
          }
        }
        if (rewritten) {
          tags.pushExtra(code, decoded);
        } else {
          tags.pushText(code, p, end - p);
        }
        p = zero ? end + 1 : n;
        break;
      }
      case BinKind::Double: {
        if (p + 8 > n) {
          complete = false;
          break;
        }
        const double v = readLe<double>(s + p);
        p += 8;
        auto r = std::to_chars(num, num + sizeof num, v);
        pushNumber(code, num, r.ptr);
        break;
      }
      case BinKind::Int16: {
        if (p + 2 > n) {
          complete = false;
          break;
        }
        auto r = std::to_chars(num, num + sizeof num, readLe<std::int16_t>(s + p));
        p += 2;
        pushNumber(code, num, r.ptr);
        break;
      }
      case BinKind::Int32: {
        if (p + 4 > n) {
          complete = false;
          break;
        }
        auto r = std::to_chars(num, num + sizeof num, readLe<std::int32_t>(s + p));
        p += 4;
        pushNumber(code, num, r.ptr);
        break;
      }
      case BinKind::Int64: {
        if (p + 8 > n) {
          complete = false;
          break;
        }
        auto r = std::to_chars(num, num + sizeof num, readLe<std::int64_t>(s + p));
        p += 8;
        pushNumber(code, num, r.ptr);
        break;
      }
      case BinKind::Bool: {
        if (p + 1 > n) {
          complete = false;
          break;
        }
        auto r = std::to_chars(num, num + sizeof num, static_cast<int>(s[p]));
        p += 1;
        pushNumber(code, num, r.ptr);
        break;
      }
      case BinKind::Chunk: {
        if (p + 1 > n) {
          complete = false;
          break;
        }
        const std::size_t len = s[p];
        if (p + 1 + len > n) {
          complete = false;
          break;
        }
        static constexpr char kHex[] = "0123456789abcdef";
        std::string hex(len * 2, '0');
        for (std::size_t i = 0; i < len; ++i) {
          hex[2 * i] = kHex[s[p + 1 + i] >> 4];
          hex[2 * i + 1] = kHex[s[p + 1 + i] & 0xF];
        }
        p += 1 + len;
        tags.pushExtra(code, hex);
        break;
      }
    }
    if (!complete) break;
    if (tags.extra.size() > kMaxBuffer) return loadFailure("tooLarge");
    // Binary files report no progress, so cancellation is polled here instead.
    if ((tags.size() & 0xFFFF) == 0 && cancelRequested()) return loadFailure("internal");
    if (code == 0 && tags.value(tags.size() - 1) == "EOF") break;
  }
  if (tags.empty()) return loadFailure("corrupted", "binární DXF nelze přečíst");
  return tags;
}

}  // namespace

bool isBinaryDxf(const Bytes& bytes) noexcept {
  return bytes.size() >= kBinaryDxfSentinel.size() &&
         std::memcmp(bytes.data(), kBinaryDxfSentinel.data(), kBinaryDxfSentinel.size()) == 0;
}

LoadResult<TagList> readTags(Bytes bytes, const FractionCallback& progress) {
  if (bytes.empty()) return loadFailure("emptyFile");
  if (isBinaryDxf(bytes)) return readBinary(std::move(bytes));
  return readText(std::move(bytes), progress);
}

}  // namespace tavrin::loader
