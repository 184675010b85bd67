/*
 * Turns group code and value pairs into DXF, as text and, when a second sink is given, as binary
 * in the same pass. TagStream formats each number once as a string, and both writers receive that
 * string: the text writer prints it under its code, the binary writer parses it back into raw
 * bytes. What the two outputs hold therefore agrees down to the rounding. The code alone decides a
 * value's type, both for the column padding in text and for the width in binary. The bytes gather
 * in a ByteSink, whose close() must come last to push out the remainder and report failures.
 */
#include "bench/dxf_writers.h"

#include <array>
#include <bit>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace tavrin::bench {

namespace {

// The code page's upper half as Unicode code points; 0 where a byte is unassigned.
constexpr std::array<char16_t, 128> kWindows1250High{
    0x20AC, 0x0000, 0x201A, 0x0000, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x0000, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,  // 88
    0x0000, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0000, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,  // 98
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,  // A0
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,  // A8
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,  // B8
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,  // C0
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,  // C8
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,  // D0
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,  // D8
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,  // E0
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,  // E8
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,  // F0
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,  // F8
};

// Every character of the code page lies below U+2200 (the highest is U+2122), so a flat
// table answers each lookup with one load.
constexpr std::size_t kReverseSize = 0x2200;

// Inverts the table above at compile time. Index 0x0A holds U+0160, so entry 0x160 becomes 0x8A.
// Zero can mean "no such character" because each stored byte is 0x80 or more.
constexpr std::array<std::uint8_t, kReverseSize> makeReverse() {
  std::array<std::uint8_t, kReverseSize> table{};
  for (std::size_t i = 0; i < kWindows1250High.size(); ++i) {
    if (kWindows1250High[i] != 0) table[kWindows1250High[i]] = static_cast<std::uint8_t>(0x80 + i);
  }
  return table;
}

constexpr std::array<std::uint8_t, kReverseSize> kReverse = makeReverse();

// ASCII text has the same bytes in UTF-8 and windows-1250, which lets the text writer skip the
// conversion.
bool isAscii(std::string_view s) noexcept {
  for (const char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

enum class ValueKind : std::uint8_t { String, Double, Int16, Int32, Int64, Bool, Chunk };

// Codes in the gaps between the ranges, such as 100 or 330, fall through to String. A wrong kind
// here changes both the padding in text and the number of bytes in binary.
ValueKind kindOf(std::int32_t c) noexcept {
  if (c >= 0 && c <= 9) return ValueKind::String;
  if (c >= 10 && c <= 59) return ValueKind::Double;
  if (c >= 60 && c <= 79) return ValueKind::Int16;
  if (c >= 90 && c <= 99) return ValueKind::Int32;
  if (c >= 110 && c <= 149) return ValueKind::Double;
  if (c >= 160 && c <= 169) return ValueKind::Int64;
  if (c >= 170 && c <= 179) return ValueKind::Int16;
  if (c >= 210 && c <= 239) return ValueKind::Double;
  if (c >= 270 && c <= 289) return ValueKind::Int16;
  if (c >= 290 && c <= 299) return ValueKind::Bool;
  if (c >= 310 && c <= 319) return ValueKind::Chunk;
  if (c >= 370 && c <= 389) return ValueKind::Int16;
  if (c >= 400 && c <= 409) return ValueKind::Int16;
  if (c >= 420 && c <= 429) return ValueKind::Int32;
  if (c >= 440 && c <= 459) return ValueKind::Int32;
  if (c >= 460 && c <= 469) return ValueKind::Double;
  if (c == 1004) return ValueKind::Chunk;
  if (c >= 1010 && c <= 1059) return ValueKind::Double;
  if (c >= 1060 && c <= 1070) return ValueKind::Int16;
  if (c == 1071) return ValueKind::Int32;
  return ValueKind::String;
}

// The whole text has to be one number that fits T; the assertion stops on leftovers or overflow.
// The spaces must go first because from_chars does not skip them.
template <typename T>
T parsed(std::string_view text) noexcept {
  // Integers arrive right-aligned as the text file has them.
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  T v{};
  [[maybe_unused]] const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  assert(r.ec == std::errc() && r.ptr == text.data() + text.size());
  return v;
}

// Writes the lowest byte first whatever the host's byte order: 0x1234 becomes 34 12. U should be
// unsigned, so callers cast signed values first.
template <typename U>
void putLe(ByteSink& out, U u) {
  char bytes[sizeof(U)];
  for (std::size_t i = 0; i < sizeof(U); ++i) {
    bytes[i] = static_cast<char>(u & 0xFF);
    u = static_cast<U>(u >> 8);
  }
  out.append(std::string_view(bytes, sizeof(U)));
}

int hexDigit(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

}  // namespace

// Also returns false for a write that failed earlier, since flush() never resets the flag. The
// file handle itself stays open.
bool ByteSink::close() {
  flush();
  return !m_failed;
}

// Without a file the data simply stays in the buffer. After a short write the bytes are still
// counted and dropped, and only the flag records the loss.
void ByteSink::flush() {
  if (m_file == nullptr || m_buffer.empty()) return;
  if (std::fwrite(m_buffer.data(), 1, m_buffer.size(), m_file) != m_buffer.size()) m_failed = true;
  m_flushed += m_buffer.size();
  m_buffer.clear();
}

std::string toWindows1250(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    char32_t cp = b;
    std::size_t len = 1;
    if (b >= 0xF0) {
      len = 4;
    } else if (b >= 0xE0) {
      cp = b & 0x0F;
      len = 3;
    } else if (b >= 0xC0) {
      // The lead byte's marker bits are masked off and each following byte adds six bits. For C4
      // 8D that is 4, then 4 * 64 + 0x0D = 0x10D, which the reverse table maps to byte E8.
      cp = b & 0x1F;
      len = 2;
    }
    if (len > 1) {
      // The check on i + k keeps a sequence cut off by the end of the string from being read past
      // it.
      for (std::size_t k = 1; k < len && i + k < utf8.size(); ++k) {
        cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
      }
    }
    i += len;
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < kReverseSize && kReverse[cp] != 0) {
      out.push_back(static_cast<char>(kReverse[cp]));
    } else {
      // As CAD programs do: characters the code page lacks become "\U+XXXX" escapes,
      // characters beyond the BMP a pair of them (UTF-16 surrogates).
      auto escape = [&out](char32_t unit) {
        char buf[16];
        // U+03A9, for example, has no entry in the code page and comes out as "\U+03A9".
        std::snprintf(buf, sizeof buf, "\\U+%04X", static_cast<unsigned>(unit));
        out += buf;
      };
      if (cp > 0xFFFF) {
        escape(0xD800 + ((cp - 0x10000) >> 10));
        escape(0xDC00 + ((cp - 0x10000) & 0x3FF));
      } else {
        escape(cp);
      }
    }
  }
  return out;
}

// A tag is two lines, each ended by CR LF. The code is right-aligned to three columns: "  0", "
// 62", "100".
void TextDxfWriter::tag(std::int32_t code, std::string_view utf8Value) {
  char line[16];
  char* p = line;
  if (code >= 0 && code < 10) {
    *p++ = ' ';
    *p++ = ' ';
  } else if (code >= 10 && code < 100) {
    *p++ = ' ';
  }
  p = std::to_chars(p, line + sizeof line, code).ptr;
  *p++ = '\r';
  *p++ = '\n';
  m_out.append(std::string_view(line, static_cast<std::size_t>(p - line)));
  if (m_encoding == TextEncoding::utf8 || isAscii(utf8Value)) {
    m_out.append(utf8Value);
  } else {
    m_out.append(toWindows1250(utf8Value));
  }
  m_out.append('\r');
  m_out.append('\n');
}

BinaryDxfWriter::BinaryDxfWriter(ByteSink& out) : m_out(out) {
  // The length is given explicitly because the signature ends in a zero byte, at which a plain
  // string_view would stop, one byte short.
  m_out.append(std::string_view("AutoCAD Binary DXF\r\n\x1a\0", 22));
}

void BinaryDxfWriter::tag(std::int32_t code, std::string_view v) {
  // Code 62 takes the single byte 3E, while 1071 becomes FF 2F 04. Since 255 announces the long
  // form, code 255 itself has to use it too.
  if (code >= 0 && code < 255) {
    m_out.append(static_cast<char>(code));
  } else {
    m_out.append(static_cast<char>(255));
    putLe(m_out, static_cast<std::uint16_t>(code));
  }
  switch (kindOf(code)) {
    case ValueKind::String:
      m_out.append(v);
      m_out.append('\0');
      break;
    case ValueKind::Double: putLe(m_out, std::bit_cast<std::uint64_t>(parsed<double>(v))); break;
    // Parsing as signed accepts negative values, and the cast then keeps their bit pattern: -1 is
    // written as FF FF.
    case ValueKind::Int16: putLe(m_out, static_cast<std::uint16_t>(parsed<std::int16_t>(v))); break;
    case ValueKind::Int32: putLe(m_out, static_cast<std::uint32_t>(parsed<std::int32_t>(v))); break;
    case ValueKind::Int64: putLe(m_out, static_cast<std::uint64_t>(parsed<std::int64_t>(v))); break;
    case ValueKind::Bool: m_out.append(static_cast<char>(parsed<int>(v) != 0 ? 1 : 0)); break;
    case ValueKind::Chunk: {
      // Text files write chunks as hexadecimal; the binary form is a length byte and the
      // raw bytes, at most 255 of them.
      assert(v.size() % 2 == 0 && v.size() <= 510);
      m_out.append(static_cast<char>(v.size() / 2));
      // Each pair of digits gives one byte, "1F" becoming 31, so the loop writes exactly as many
      // bytes as the length byte announced.
      for (std::size_t i = 0; i + 1 < v.size(); i += 2) {
        m_out.append(static_cast<char>(hexDigit(v[i]) * 16 + hexDigit(v[i + 1])));
      }
      break;
    }
  }
}

TagStream::TagStream(ByteSink& text, ByteSink* binary, TextEncoding encoding)
    : m_textSink(text), m_text(text, encoding) {
  // Creating the binary writer writes its signature at once, so nothing else may go into that sink
  // beforehand.
  if (binary != nullptr) m_binary.emplace(*binary);
}

// Every value passes through here, and a tag counts once even when it goes to both outputs.
void TagStream::emit(std::int32_t code, std::string_view value) {
  m_text.tag(code, value);
  if (m_binary) m_binary->tag(code, value);
  ++m_tagCount;
}

// With a numeric or chunk code the value must be valid number or hex text, because the binary
// writer parses it by the code's kind.
void TagStream::str(std::int32_t code, std::string_view utf8Value) {
  emit(code, utf8Value);
}

void TagStream::integer(std::int32_t code, std::int64_t value) {
  // AutoCAD right-aligns 16-bit values to 6 columns and 32-bit ones to 9; readers have to
  // trim them, so the generated files make them do it.
  const ValueKind kind = kindOf(code);
  const std::size_t width = kind == ValueKind::Int16 ? 6 : kind == ValueKind::Int32 ? 9 : 0;
  char buf[32];
  // The digits start at offset 16 to leave room in front for the padding, at most 8 spaces. Value
  // 7 gets five spaces under code 70 and eight under code 90; other kinds get none.
  const auto r = std::to_chars(buf + 16, buf + sizeof buf, value);
  const auto length = static_cast<std::size_t>(r.ptr - (buf + 16));
  const std::size_t pad = width > length ? width - length : 0;
  std::memset(buf + 16 - pad, ' ', pad);
  emit(code, std::string_view(buf + 16 - pad, length + pad));
}

void TagStream::real(std::int32_t code, double value, int decimals) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  char* end = r.ptr;
  // Trailing zeros go, but one digit stays after the point: 12.500 becomes "12.5" and 3.000
  // becomes "3.0". With no decimals there is no point to trim back to, so ".0" is added instead.
  if (decimals > 0) {
    while (end[-1] == '0' && end[-2] != '.') --end;
  } else {
    *end++ = '.';
    *end++ = '0';
  }
  std::string_view text(buf, static_cast<std::size_t>(end - buf));
  // Rounding can leave "-0.0", which no CAD program writes.
  if (text == "-0.0") text = "0.0";
  emit(code, text);
}

// Without a precision to_chars gives the shortest text that parses back to the same double, so
// nothing is rounded away as in real(). 5 becomes "5.0", while 1e+20 already has an exponent and
// stays as it is.
void TagStream::exact(std::int32_t code, double value) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  char* end = r.ptr;
  // Whole numbers keep a decimal point so the value still reads as a real.
  if (std::memchr(buf, '.', static_cast<std::size_t>(end - buf)) == nullptr &&
      std::memchr(buf, 'e', static_cast<std::size_t>(end - buf)) == nullptr) {
    *end++ = '.';
    *end++ = '0';
  }
  emit(code, std::string_view(buf, static_cast<std::size_t>(end - buf)));
}

// Handles are written in hexadecimal without leading zeros. to_chars produces lowercase letters,
// so they are raised afterwards: 0x2af gives "2AF".
void TagStream::handle(std::int32_t code, std::uint64_t value) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, 16);
  for (char* c = buf; c != r.ptr; ++c) {
    if (*c >= 'a' && *c <= 'f') *c = static_cast<char>(*c - 'a' + 'A');
  }
  emit(code, std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

}  // namespace tavrin::bench
