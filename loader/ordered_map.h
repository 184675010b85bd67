#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tavrin::loader {

// A map from text keys to values that remembers the order in which keys were first
// inserted. Replacing a value keeps the key's place, as the tables of a drawing need
// (a layer redefined later in the file keeps its original position).
template <typename V>
class OrderedMap {
 public:
  using Entry = std::pair<std::string, V>;

  [[nodiscard]] std::size_t size() const noexcept { return m_entries.size(); }
  [[nodiscard]] bool empty() const noexcept { return m_entries.empty(); }
  [[nodiscard]] bool contains(std::string_view key) const { return find(key) != nullptr; }

  [[nodiscard]] const V* find(std::string_view key) const {
    auto it = m_index.find(key);
    return it == m_index.end() ? nullptr : &m_entries[it->second].second;
  }
  [[nodiscard]] V* find(std::string_view key) {
    auto it = m_index.find(key);
    return it == m_index.end() ? nullptr : &m_entries[it->second].second;
  }

  // Inserts or replaces; returns the stored value.
  V& set(std::string key, V value) {
    auto [it, inserted] = m_index.try_emplace(key, m_entries.size());
    if (inserted) {
      m_entries.emplace_back(std::move(key), std::move(value));
      return m_entries.back().second;
    }
    m_entries[it->second].second = std::move(value);
    return m_entries[it->second].second;
  }

  // The value under the key, default-constructed and inserted when missing.
  V& operator[](std::string_view key) {
    if (auto it = m_index.find(key); it != m_index.end()) return m_entries[it->second].second;
    m_index.emplace(std::string(key), m_entries.size());
    m_entries.emplace_back(std::string(key), V{});
    return m_entries.back().second;
  }

  [[nodiscard]] auto begin() const noexcept { return m_entries.begin(); }
  [[nodiscard]] auto end() const noexcept { return m_entries.end(); }
  [[nodiscard]] auto begin() noexcept { return m_entries.begin(); }
  [[nodiscard]] auto end() noexcept { return m_entries.end(); }

 private:
  std::vector<Entry> m_entries;
  // Transparent hashing lets lookups by string_view skip building a std::string.
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept {
      return std::hash<std::string_view>{}(s);
    }
  };
  std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> m_index;
};

}  // namespace tavrin::loader
