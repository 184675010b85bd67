/*
 * Reads `Value` variants by the alternative they hold, and keeps the table behind the module's
 * handles. The readers return none or null on a mismatch, so callers can probe without checking
 * the kind first. In the store, slot index i answers to handle 10 + 2i; a reference count of zero
 * marks a slot as free, and its index then waits in `m_free` until `toHandle` uses it again.
 * `m_live` has to move with every slot filled or freed, because the handle limit is tested against
 * it.
 */
#include "loader/dwg/emval.h"

#include <cmath>
#include <limits>

namespace tavrin::loader::dwg::emval {

const Value* Object::find(std::string_view key) const {
  for (const auto& [name, value] : properties) {
    if (name == key) return &value;
  }
  return nullptr;
}

// Replaces the value in place when the key exists, so the property keeps its position in the
// enumeration order; only a new key goes to the end.
void Object::set(std::string key, Value value) {
  for (auto& [name, old] : properties) {
    if (name == key) {
      old = std::move(value);
      return;
    }
  }
  properties.emplace_back(std::move(key), std::move(value));
}

const Value* property(const Value& object, std::string_view key) {
  const Object* o = asObject(object);
  return o != nullptr ? o->find(key) : nullptr;
}

// The sign flag decides how a BigInt's bits are read: all 64 bits set give -1 when signed, about
// 1.8e19 when not. Large magnitudes round to the nearest double.
std::optional<double> asNumber(const Value& value) {
  if (const auto* d = std::get_if<double>(&value)) return *d;
  if (const auto* b = std::get_if<BigInt>(&value)) {
    return b->isSigned ? static_cast<double>(static_cast<std::int64_t>(b->bits))
                       : static_cast<double>(b->bits);
  }
  if (const auto* flag = std::get_if<bool>(&value)) return *flag ? 1.0 : 0.0;
  return std::nullopt;
}

std::optional<std::int64_t> asInteger(const Value& value) {
  if (const auto* b = std::get_if<BigInt>(&value)) return static_cast<std::int64_t>(b->bits);
  if (const auto* flag = std::get_if<bool>(&value)) return *flag ? 1 : 0;
  if (const auto* d = std::get_if<double>(&value)) {
    // Only whole numbers a double holds exactly; anything else is not an integer.
    constexpr double kLimit = 9007199254740992.0;
    // The range test has to precede the cast, since converting a double outside the 64-bit range
    // is undefined. 3.5 truncates to 3 and is refused; infinity equals its own truncation, so it
    // needs the separate finiteness test.
    if (!std::isfinite(*d) || std::trunc(*d) != *d || std::fabs(*d) > kLimit) return std::nullopt;
    return static_cast<std::int64_t>(*d);
  }
  return std::nullopt;
}

const std::string* asString(const Value& value) {
  return std::get_if<std::string>(&value);
}

const Array* asArray(const Value& value) {
  const auto* a = std::get_if<std::shared_ptr<Array>>(&value);
  return a != nullptr ? a->get() : nullptr;
}

const Object* asObject(const Value& value) {
  const auto* o = std::get_if<std::shared_ptr<Object>>(&value);
  return o != nullptr ? o->get() : nullptr;
}

std::optional<bool> asBool(const Value& value) {
  if (const auto* flag = std::get_if<bool>(&value)) return *flag;
  if (const auto* d = std::get_if<double>(&value)) return *d != 0.0;
  return std::nullopt;
}

bool isNullish(const Value& value) {
  return std::holds_alternative<Undefined>(value) || std::holds_alternative<Null>(value);
}

// The four constants are answered before the limit is looked at, so they work even with a full
// table.
std::optional<std::uint32_t> Store::toHandle(Value value) {
  if (std::holds_alternative<Undefined>(value)) return kUndefined;
  if (std::holds_alternative<Null>(value)) return kNull;
  if (const auto* flag = std::get_if<bool>(&value)) return *flag ? kTrue : kFalse;
  if (m_live >= m_maxHandles) return std::nullopt;
  std::uint32_t index = 0;
  if (!m_free.empty()) {
    index = m_free.back();
    m_free.pop_back();
  } else {
    // Bounds the slot count so that 10 + 2 * index still fits in 32 bits.
    if (m_slots.size() >= (std::numeric_limits<std::uint32_t>::max() - kFirst) / 2) {
      return std::nullopt;
    }
    index = static_cast<std::uint32_t>(m_slots.size());
    m_slots.emplace_back();
  }
  m_slots[index] = Slot{std::move(value), 1};
  ++m_live;
  return kFirst + 2 * index;
}

Store::Slot* Store::slot(std::uint32_t handle) {
  return const_cast<Slot*>(std::as_const(*this).slot(handle));
}

const Store::Slot* Store::slot(std::uint32_t handle) const {
  // Handle 14 gives index (14 - 10) / 2 = 2; handle 11 is odd and names nothing.
  if (handle < kFirst || handle % 2 != 0) return nullptr;
  const std::size_t index = (handle - kFirst) / 2;
  if (index >= m_slots.size() || m_slots[index].references == 0) return nullptr;
  return &m_slots[index];
}

const Value* Store::value(std::uint32_t handle) const {
  static const Value kConstants[] = {Undefined{}, Null{}, true, false};
  switch (handle) {
    case kUndefined: return &kConstants[0];
    case kNull: return &kConstants[1];
    case kTrue: return &kConstants[2];
    case kFalse: return &kConstants[3];
    default: break;
  }
  const Slot* s = slot(handle);
  return s != nullptr ? &s->value : nullptr;
}

bool Store::incref(std::uint32_t handle) {
  if (handle < kFirst) return value(handle) != nullptr;
  Slot* s = slot(handle);
  // A count at its maximum is refused: wrapping to zero would mark a slot in use as free.
  if (s == nullptr || s->references == std::numeric_limits<std::uint32_t>::max()) return false;
  ++s->references;
  return true;
}

bool Store::decref(std::uint32_t handle) {
  if (handle < kFirst) return value(handle) != nullptr;
  Slot* s = slot(handle);
  if (s == nullptr) return false;
  if (--s->references == 0) {
    // Clearing the value at once drops its share of any object or array, instead of holding it
    // until the slot is reused.
    s->value = Undefined{};
    m_free.push_back((handle - kFirst) / 2);
    --m_live;
  }
  return true;
}

std::optional<Value> Store::take(std::uint32_t handle) {
  const Value* v = value(handle);
  if (v == nullptr) return std::nullopt;
  // The copy comes before `decref`, which may clear the very slot `v` points into. Objects and
  // arrays are copied as shared pointers, so their contents stay common.
  Value copy = *v;
  decref(handle);
  return copy;
}

}  // namespace tavrin::loader::dwg::emval
