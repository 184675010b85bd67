/*
 * Makes and interns reference-counted names: a few fixed texts share permanent records, others get
 * a heap record that the last SharedName deletes.
 */
#include "loader/shared_name.h"

#include "loader/text_case.h"

namespace tavrin::loader {

SharedName::Rep* SharedName::builtIn(std::string_view text) noexcept {
  // Never destroyed, so that names in objects destroyed at exit still find them.
  constexpr std::size_t kCount = 5;
  static Rep* const reps = new Rep[kCount]{
      {{1}, true, ""},        {{1}, true, "0"},          {{1}, true, "BYLAYER"},
      {{1}, true, "BYBLOCK"}, {{1}, true, "CONTINUOUS"},
  };
  for (std::size_t i = 0; i < kCount; ++i) {
    // The match is exact, so "bylayer" gets an ordinary counted record.
    if (reps[i].text == text) return &reps[i];
  }
  return nullptr;
}

SharedName::Rep* SharedName::make(std::string_view text) {
  if (Rep* rep = builtIn(text)) return rep;
  // The count starts at 1, which is the reference held by the SharedName being constructed.
  Rep* rep = new Rep;
  rep->text.assign(text);
  return rep;
}

SharedName::SharedName(std::string_view text) : m_rep(make(text)) {}
SharedName::SharedName(const std::string& text) : m_rep(make(text)) {}
SharedName::SharedName(const char* text) : m_rep(make(text)) {}

SharedName NamePool::get(std::string_view text) {
  if (const auto it = m_names.find(text); it != m_names.end()) return it->second;
  return m_names.emplace(std::string(text), SharedName(text)).first->second;
}

SharedName NamePool::upper(std::string_view text) {
  if (const auto it = m_upper.find(text); it != m_upper.end()) return it->second;
  // Going through get() makes different spellings share one record: "Dashed" and "DASHED" are two
  // keys here but yield the same name.
  SharedName name = get(toUpper(text));
  return m_upper.emplace(std::string(text), std::move(name)).first->second;
}

}  // namespace tavrin::loader
