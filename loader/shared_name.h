#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tavrin::loader {

// A name that many records carry, a layer's or a linetype's: a counted reference to one
// shared copy of the text, so that a record pays a pointer for it where a string would
// take 32 bytes (and a heap block for a long name). The readers intern the names of a
// drawing in a NamePool, so that all records of one layer share one copy; a name made
// from text directly has a copy of its own, which is equal all the same. The names every
// drawing uses ("0", "BYLAYER", …) are built in and cost nothing. Counted atomically:
// records move between threads.
class SharedName {
 public:
  SharedName() noexcept : m_rep(builtIn(std::string_view())) {}
  // Implicit, as the text it stands for.
  SharedName(std::string_view text);    // NOLINT
  SharedName(const std::string& text);  // NOLINT
  SharedName(const char* text);         // NOLINT
  SharedName(const SharedName& other) noexcept : m_rep(other.m_rep) { retain(); }
  SharedName(SharedName&& other) noexcept : m_rep(other.m_rep) { other.m_rep = builtIn({}); }
  SharedName& operator=(const SharedName& other) noexcept {
    SharedName copy(other);
    swap(copy);
    return *this;
  }
  SharedName& operator=(SharedName&& other) noexcept {
    SharedName taken(std::move(other));
    swap(taken);
    return *this;
  }
  ~SharedName() { release(); }

  void swap(SharedName& other) noexcept { std::swap(m_rep, other.m_rep); }

  [[nodiscard]] const std::string& str() const noexcept { return m_rep->text; }
  operator const std::string&() const noexcept { return m_rep->text; }  // NOLINT
  [[nodiscard]] std::string_view view() const noexcept { return m_rep->text; }
  [[nodiscard]] bool empty() const noexcept { return m_rep->text.empty(); }

  friend bool operator==(const SharedName& a, const SharedName& b) noexcept {
    return a.m_rep == b.m_rep || a.m_rep->text == b.m_rep->text;
  }
  friend bool operator==(const SharedName& a, std::string_view b) noexcept { return a.view() == b; }
  friend bool operator==(const SharedName& a, const std::string& b) noexcept {
    return a.view() == b;
  }
  friend bool operator==(const SharedName& a, const char* b) noexcept { return a.view() == b; }
  friend std::ostream& operator<<(std::ostream& out, const SharedName& name) {
    return out << name.str();
  }

 private:
  struct Rep {
    std::atomic<std::uint32_t> refs{1};
    bool builtIn = false;
    std::string text;
  };
  // The built-in name with this text, or null.
  static Rep* builtIn(std::string_view text) noexcept;
  static Rep* make(std::string_view text);

  void retain() const noexcept {
    if (!m_rep->builtIn) m_rep->refs.fetch_add(1, std::memory_order_relaxed);
  }
  void release() noexcept {
    if (!m_rep->builtIn && m_rep->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete m_rep;
  }

  Rep* m_rep;
};

// The names met while reading one drawing, each kept once. Not thread-safe: one pool per
// reading thread.
class NamePool {
 public:
  // The name with the text `text`.
  SharedName get(std::string_view text);
  // The name with the text `text` in upper case (as linetype names are kept).
  SharedName upper(std::string_view text);

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept {
      return std::hash<std::string_view>{}(s);
    }
  };
  using Map = std::unordered_map<std::string, SharedName, Hash, std::equal_to<>>;

  Map m_names;
  // Keyed by the text as met; the value is the upper-case name.
  Map m_upper;
};

}  // namespace tavrin::loader
