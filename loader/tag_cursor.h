#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "loader/drawing.h"
#include "loader/tag_list.h"

namespace tavrin::loader {

// One record: a code-0 tag (its value is `type`) and the tags after it up to the next
// code 0. A view into the TagList: it copies no value and must not outlive the list.
// Every lookup takes the first tag with the code, wherever it stands in the record.
class TagRecord {
 public:
  TagRecord() = default;
  TagRecord(const TagList* list, std::string_view type, std::size_t begin, std::size_t end)
      : m_list(list), m_type(type), m_begin(begin), m_end(end) {}

  [[nodiscard]] std::string_view type() const noexcept { return m_type; }
  // Number of tags after the code-0 tag.
  [[nodiscard]] std::size_t size() const noexcept { return m_end - m_begin; }
  [[nodiscard]] std::int32_t codeAt(std::size_t i) const noexcept {
    return m_list->code(m_begin + i);
  }
  [[nodiscard]] std::string_view valueAt(std::size_t i) const noexcept {
    return m_list->value(m_begin + i);
  }

  [[nodiscard]] bool has(std::int32_t code) const noexcept { return find(code) != npos; }
  // The first value of the code; `fallback` when there is none (an empty value present in
  // the file is returned as empty).
  [[nodiscard]] std::string_view str(std::int32_t code,
                                     std::string_view fallback = {}) const noexcept;
  // The first value read as a decimal number; `fallback` when missing or not finite.
  [[nodiscard]] double num(std::int32_t code, double fallback = 0) const noexcept;
  // The first value read as a base-10 integer (sign and leading digits, "1.9" is 1);
  // `fallback` when missing or without digits. Values beyond 64 bits saturate.
  [[nodiscard]] std::int64_t integer(std::int32_t code, std::int64_t fallback = 0) const noexcept;
  // The point of `code`, `code` + 10 and `code` + 20, each looked up on its own (0 when
  // missing); `fallback` when no tag has `code`.
  [[nodiscard]] Point3 vec(std::int32_t code, Point3 fallback = {}) const noexcept;
  // The first value of `code` at or after index `i` of the record, read as `num` does.
  [[nodiscard]] double numAfter(std::size_t i, std::int32_t code,
                                double fallback = 0) const noexcept;
  // Index of the first tag with the code, or npos.
  [[nodiscard]] std::size_t find(std::int32_t code, std::size_t from = 0) const noexcept;

  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

 private:
  const TagList* m_list = nullptr;
  std::string_view m_type;
  std::size_t m_begin = 0;
  std::size_t m_end = 0;
};

// A forward position in a TagList. `pos` is public: section readers step it directly.
struct TagCursor {
  const TagList* list = nullptr;
  std::size_t pos = 0;

  explicit TagCursor(const TagList& l) : list(&l) {}

  [[nodiscard]] bool done() const noexcept { return pos >= list->size(); }
  [[nodiscard]] std::int32_t code() const noexcept { return list->code(pos); }
  [[nodiscard]] std::string_view value() const noexcept { return list->value(pos); }
  // Whether the tag at the position is the code-0 tag `name` (case matters).
  [[nodiscard]] bool atZero(std::string_view name) const noexcept {
    return !done() && code() == 0 && value() == name;
  }
  // Takes the tag at the position as the record's type, collects the tags up to the next
  // code 0, and leaves the position on that code-0 tag (or at the end).
  TagRecord record() noexcept;
  // One tag on, then on to the next code-0 tag or the end.
  void skipToNext() noexcept;
};

// The lookups of TagRecord on a single value, for readers that walk tags by index.
double parseNumber(std::string_view v, double fallback = 0) noexcept;
std::int64_t parseInteger(std::string_view v, std::int64_t fallback = 0) noexcept;

}  // namespace tavrin::loader
