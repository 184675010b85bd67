#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "loader/load_error.h"

namespace tavrin::loader {

// All tags of a DXF file in file order: a packed array of group codes and, in parallel,
// references to the values. Values are text (binary numbers are turned into their
// decimal text) and live in one of two buffers owned by the list, so reading a file does
// not allocate per tag: `text` is the decoded file (for an ASCII or UTF-8 file, the
// file's own bytes moved in), `extra` holds values that had to be rewritten (Unicode
// escapes, binary numbers and chunks).
struct TagList {
  struct ValueRef {
    std::uint32_t offset = 0;
    // The top bit says the value lives in `extra` rather than `text`.
    std::uint32_t length = 0;
  };
  static constexpr std::uint32_t kExtraBit = 0x8000'0000u;

  std::vector<std::int32_t> codes;
  std::vector<ValueRef> refs;
  Bytes text;
  std::string extra;

  [[nodiscard]] std::size_t size() const noexcept { return codes.size(); }
  [[nodiscard]] bool empty() const noexcept { return codes.empty(); }
  [[nodiscard]] std::int32_t code(std::size_t i) const noexcept { return codes[i]; }

  [[nodiscard]] std::string_view value(std::size_t i) const noexcept {
    const ValueRef r = refs[i];
    if (r.length & kExtraBit) {
      return {extra.data() + r.offset, r.length & ~kExtraBit};
    }
    return {reinterpret_cast<const char*>(text.data()) + r.offset, r.length};
  }

  // Appends a tag whose value is already in `text` at [offset, offset + length).
  void pushText(std::int32_t c, std::size_t offset, std::size_t length) {
    codes.push_back(c);
    refs.push_back({static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(length)});
  }

  // Appends a tag whose value is copied into `extra`.
  void pushExtra(std::int32_t c, std::string_view v) {
    codes.push_back(c);
    refs.push_back({static_cast<std::uint32_t>(extra.size()),
                    static_cast<std::uint32_t>(v.size()) | kExtraBit});
    extra.append(v);
  }
};

}  // namespace tavrin::loader
