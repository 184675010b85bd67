#pragma once

// What a module built with Emscripten's embind declares about itself as it starts (its
// types, functions, enums and classes), and the wire formats in which its values cross
// into this program, read from and written to its linear memory with every address
// checked.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "loader/dwg/emval.h"
#include "wasm-rt.h"

namespace tavrin::loader::dwg::embind {

enum class Kind : std::uint8_t {
  voidType,
  boolean,
  integer,
  bigint,
  floating,
  string,
  wstring,
  emval,
  memoryView,
  enumeration,
  classPointer,
};

struct Type {
  Kind kind = Kind::voidType;
  std::string name;
  // Bytes of an integer, float, enum or character; the element type of a memory view.
  std::uint32_t size = 4;
  bool isSigned = true;
  // For a class pointer: the class's own type.
  std::uint32_t classType = 0;
  // A memory view of float or double elements (else of integers).
  bool isFloat = false;
};

struct Function {
  std::string name;
  // The return type first, then the arguments'.
  std::vector<std::uint32_t> types;
  // The invoker's wasm signature: return, the function pointer, then the arguments, one
  // letter each (v, i, p, j, f, d).
  std::string signature;
  std::uint32_t invoker = 0;
  std::uint32_t function = 0;
};

struct Property {
  std::string name;
  std::uint32_t type = 0;
  std::string getterSignature;
  std::uint32_t getter = 0;
  std::uint32_t getterContext = 0;
};

struct Class {
  std::string name;
  std::vector<Property> properties;
};

class Registry {
 public:
  // A type registered twice keeps its first registration, as embind does for memory views.
  void addType(std::uint32_t raw, Type type);
  void addFunction(Function function);
  void addClass(std::uint32_t raw, std::uint32_t pointer, std::uint32_t constPointer,
                const std::string& name);
  bool addProperty(std::uint32_t classRaw, Property property);

  [[nodiscard]] const Type* type(std::uint32_t raw) const;
  // The overload of `name` taking `argCount` arguments.
  [[nodiscard]] const Function* function(std::string_view name, std::size_t argCount) const;
  [[nodiscard]] const Class* classOf(std::uint32_t raw) const;
  [[nodiscard]] std::size_t functionCount() const { return m_functionCount; }

 private:
  std::map<std::uint32_t, Type> m_types;
  std::map<std::string, std::vector<Function>, std::less<>> m_functions;
  std::map<std::uint32_t, Class> m_classes;
  std::size_t m_functionCount = 0;
};

// The module's linear memory, read afresh on every access: it moves when it grows.
class Memory {
 public:
  explicit Memory(const wasm_rt_memory_t* memory) : m_memory(memory) {}

  [[nodiscard]] bool inBounds(std::uint64_t addr, std::uint64_t len) const;
  template <typename T>
  [[nodiscard]] std::optional<T> load(std::uint64_t addr) const;
  // A NUL-terminated string of at most `maxLength` bytes; none when it runs past the
  // memory or the limit.
  [[nodiscard]] std::optional<std::string> cString(std::uint32_t addr,
                                                   std::size_t maxLength = 1 << 20) const;
  [[nodiscard]] std::optional<std::string> bytes(std::uint32_t addr, std::uint32_t len) const;
  bool store(std::uint32_t addr, std::string_view bytes) const;

 private:
  const wasm_rt_memory_t* m_memory;
};

// A value as it crosses a call: an integer of up to 64 bits or a float.
struct Wire {
  std::uint64_t bits = 0;
  double real = 0;
};

// std::string travels as a block the module allocates: a 32-bit length, the bytes, a NUL.
[[nodiscard]] std::optional<std::string> readStdString(const Memory& memory, std::uint32_t block);
[[nodiscard]] std::uint64_t stdStringBlockSize(std::string_view text);
bool writeStdString(const Memory& memory, std::uint32_t block, std::string_view text);
// std::wstring and std::u16string: a length in characters, then 2- or 4-byte characters,
// read as UTF-8 (unpaired surrogates become U+FFFD).
[[nodiscard]] std::optional<std::string> readWideString(const Memory& memory, std::uint32_t block,
                                                        std::uint32_t charSize);

// What reading a value leaves for the caller to free in the module once it is done: the
// blocks of strings handed over.
using Blocks = std::vector<std::uint32_t>;

// A value returned in wire form (`fromWireType`): an emval handle is taken from the store,
// a string block is read and listed in `release`.
std::expected<emval::Value, std::string> fromWire(const Type& type, Wire wire, const Memory& memory,
                                                  emval::Store& store, Blocks& release);
// A value stored at `addr` in an argument pack (`readValueFromPointer`).
std::expected<emval::Value, std::string> readValue(const Type& type, std::uint32_t addr,
                                                   const Memory& memory, emval::Store& store,
                                                   Blocks& release);

// Encodes UTF-16 code units as UTF-8.
[[nodiscard]] std::string utf16ToUtf8(const std::vector<std::uint32_t>& units);

}  // namespace tavrin::loader::dwg::embind
