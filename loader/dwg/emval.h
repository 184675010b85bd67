#pragma once

// The values a module built with Emscripten's embind hands out through `emscripten::val`:
// what JavaScript would hold for it, kept on this side, and the numbered handles the
// module uses to refer to them.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tavrin::loader::dwg::emval {

struct Undefined {
  bool operator==(const Undefined&) const = default;
};
struct Null {
  bool operator==(const Null&) const = default;
};
// A 64-bit integer (JavaScript's BigInt): handles and other 64-bit fields.
struct BigInt {
  std::uint64_t bits = 0;
  bool isSigned = false;
  bool operator==(const BigInt&) const = default;
};
// A pointer into the module to an object of a bound class; the module keeps it.
struct ClassInstance {
  std::uint32_t pointerType = 0;
  std::uint32_t address = 0;
  bool operator==(const ClassInstance&) const = default;
};
struct Object;
struct Array;

// Objects and arrays are shared, as in JavaScript: a value set into an object and changed
// afterwards through another handle changes in the object too.
using Value = std::variant<Undefined, Null, bool, double, BigInt, std::string,
                           std::shared_ptr<Object>, std::shared_ptr<Array>, ClassInstance>;

struct Object {
  // In the order the properties were first set, as JavaScript enumerates them.
  std::vector<std::pair<std::string, Value>> properties;

  [[nodiscard]] const Value* find(std::string_view key) const;
  void set(std::string key, Value value);
};

struct Array {
  std::vector<Value> items;
};

// Reading helpers for the converter: the value when it has that kind, else none.
[[nodiscard]] const Value* property(const Value& object, std::string_view key);
[[nodiscard]] std::optional<double> asNumber(const Value& value);
[[nodiscard]] std::optional<std::int64_t> asInteger(const Value& value);
[[nodiscard]] const std::string* asString(const Value& value);
[[nodiscard]] const Array* asArray(const Value& value);
[[nodiscard]] const Object* asObject(const Value& value);
[[nodiscard]] std::optional<bool> asBool(const Value& value);
[[nodiscard]] bool isNullish(const Value& value);

// The handle table, numbered as Emscripten's runtime numbers it: 2, 4, 6 and 8 stand for
// undefined, null, true and false and are never freed; every other value gets an even
// handle from 10 up with a reference count, and a freed handle is used again.
class Store {
 public:
  static constexpr std::uint32_t kUndefined = 2;
  static constexpr std::uint32_t kNull = 4;
  static constexpr std::uint32_t kTrue = 6;
  static constexpr std::uint32_t kFalse = 8;

  // At most this many live handles; a module that leaks more is stopped by its host.
  explicit Store(std::size_t maxHandles = std::size_t{1} << 24) : m_maxHandles(maxHandles) {}

  // A new handle for `value` with one reference; none when the table is full.
  std::optional<std::uint32_t> toHandle(Value value);
  // The value behind a live handle; none for a handle that is not (0, odd, freed, unknown).
  [[nodiscard]] const Value* value(std::uint32_t handle) const;
  bool incref(std::uint32_t handle);
  bool decref(std::uint32_t handle);
  // The value behind the handle, giving up one reference to it (a value returned by the
  // module belongs to the caller).
  std::optional<Value> take(std::uint32_t handle);
  [[nodiscard]] std::size_t liveHandles() const { return m_live; }

 private:
  struct Slot {
    Value value;
    std::uint32_t references = 0;
  };
  static constexpr std::uint32_t kFirst = 10;

  Slot* slot(std::uint32_t handle);
  [[nodiscard]] const Slot* slot(std::uint32_t handle) const;

  std::vector<Slot> m_slots;
  std::vector<std::uint32_t> m_free;
  std::size_t m_live = 0;
  std::size_t m_maxHandles;
};

}  // namespace tavrin::loader::dwg::emval
