/*
 * Makes input for the reader tests and flattens results for comparison. One list of code and value
 * pairs can be written as DXF text or as binary DXF, so a test can read both and hold the results
 * against each other. In the binary form the group code alone decides how a value is laid out, and
 * numbers are written low byte first. Whole drawings are loaded from the corpus directory.
 */
#include "loader/tests/test_support.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <fstream>
#include <iterator>

#include "loader/tag_cursor.h"
#include "loader/tag_reader.h"

namespace tavrin::loader::test {

Bytes bytesOf(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

std::string dxfText(const std::vector<Tag>& tags) {
  std::string out;
  for (const auto& [code, value] : tags) {
    out += std::to_string(code);
    out += '\n';
    out += value;
    out += '\n';
  }
  return out;
}

TagList tagsOf(std::string_view dxf) {
  auto result = readTags(bytesOf(dxf));
  // ASSERT_TRUE needs a function that returns void, so this one records the failure and hands back
  // an empty list; the calling test keeps running.
  EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().message()) << "\n" << dxf;
  return result ? std::move(*result) : TagList{};
}

namespace {

enum class Kind { String, Double, Int16, Int32, Int64, Bool, Chunk };

// The ranges do not overlap, so their order does not matter. Codes outside them, such as 330 or
// 1000, count as strings. 1071 is 32 bits wide although its neighbours 1060 to 1070 are 16.
Kind kindOf(std::int32_t c) {
  if (c >= 0 && c <= 9) return Kind::String;
  if (c >= 10 && c <= 59) return Kind::Double;
  if (c >= 60 && c <= 79) return Kind::Int16;
  if (c >= 90 && c <= 99) return Kind::Int32;
  if (c == 100 || c == 101 || c == 102 || c == 105) return Kind::String;
  if (c >= 110 && c <= 149) return Kind::Double;
  if (c >= 160 && c <= 169) return Kind::Int64;
  if (c >= 170 && c <= 179) return Kind::Int16;
  if (c >= 210 && c <= 239) return Kind::Double;
  if (c >= 270 && c <= 289) return Kind::Int16;
  if (c >= 290 && c <= 299) return Kind::Bool;
  if (c >= 310 && c <= 319) return Kind::Chunk;
  if (c >= 370 && c <= 389) return Kind::Int16;
  if (c >= 400 && c <= 409) return Kind::Int16;
  if (c >= 420 && c <= 429) return Kind::Int32;
  if (c >= 440 && c <= 459) return Kind::Int32;
  if (c >= 460 && c <= 469) return Kind::Double;
  if (c == 1004) return Kind::Chunk;
  if (c >= 1010 && c <= 1059) return Kind::Double;
  if (c >= 1060 && c <= 1070) return Kind::Int16;
  if (c == 1071) return Kind::Int32;
  return Kind::String;
}

// The work is done on the unsigned twin so that the shift brings in zeros: a 16-bit -3 is 0xFFFD
// and is written as FD FF.
template <typename T>
void putLe(Bytes& out, T v) {
  auto u = std::bit_cast<std::make_unsigned_t<T>>(v);
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    out.push_back(static_cast<std::uint8_t>(u & 0xFF));
    u = static_cast<decltype(u)>(u >> 8);
  }
}

}  // namespace

Bytes binaryDxf(const std::vector<Tag>& tags) {
  Bytes out(kBinaryDxfSentinel.begin(), kBinaryDxfSentinel.end());
  for (const auto& [code, value] : tags) {
    // 255 is the escape byte itself, so code 255 must take the long form too, as must negative
    // codes. 1071 is 0x042F and becomes FF 2F 04.
    if (code >= 0 && code < 255) {
      out.push_back(static_cast<std::uint8_t>(code));
    } else {
      out.push_back(255);
      putLe<std::int16_t>(out, static_cast<std::int16_t>(code));
    }
    switch (kindOf(code)) {
      case Kind::String:
        out.insert(out.end(), value.begin(), value.end());
        out.push_back(0);
        break;
      case Kind::Double:
        // putLe needs an integer type, so the bits of the double are carried over unchanged in a
        // 64-bit integer.
        putLe<std::int64_t>(out, std::bit_cast<std::int64_t>(parseNumber(value)));
        break;
      case Kind::Int16:
        putLe<std::int16_t>(out, static_cast<std::int16_t>(parseInteger(value)));
        break;
      case Kind::Int32:
        putLe<std::int32_t>(out, static_cast<std::int32_t>(parseInteger(value)));
        break;
      case Kind::Int64: putLe<std::int64_t>(out, parseInteger(value)); break;
      case Kind::Bool: out.push_back(static_cast<std::uint8_t>(parseInteger(value))); break;
      case Kind::Chunk: {
        Bytes chunk;
        // Two hex digits make one byte, so "0aff" gives 0A FF. The bound leaves out an odd last
        // digit.
        for (std::size_t i = 0; i + 1 < value.size(); i += 2) {
          chunk.push_back(static_cast<std::uint8_t>(std::stoi(value.substr(i, 2), nullptr, 16)));
        }
        // The length has a single byte, so a value may hold at most 255 bytes, which is 510 hex
        // digits.
        out.push_back(static_cast<std::uint8_t>(chunk.size()));
        out.insert(out.end(), chunk.begin(), chunk.end());
        break;
      }
    }
  }
  return out;
}

std::vector<Tag> tagPairs(const TagList& list) {
  std::vector<Tag> out;
  out.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    // The value is copied into its own string, so the pairs stay usable after the list is gone.
    out.emplace_back(list.code(i), std::string(list.value(i)));
  }
  return out;
}

Bytes corpusFile(std::string_view relativePath) {
  // Binary mode keeps CR LF as it is on platforms that would translate it.
  std::ifstream in(std::string(TAVRIN_CORPUS_DIR) + "/" + std::string(relativePath),
                   std::ios::binary);
  if (!in) return {};
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace tavrin::loader::test
