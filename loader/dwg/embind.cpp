/*
 * Turns values in a WebAssembly module's memory into the loader's own values, guided by the types
 * the module registers. The registry is filled first: types, functions and classes are stored
 * under numeric ids or names, and a class must be there before its properties. Conversion then
 * looks at a type's kind: readValue loads a stored value into a Wire and passes it to fromWire,
 * which also takes Wires directly and builds the result. Every access to the memory goes through
 * Memory, whose bounds checks turn a bad address into an empty optional or false, and the
 * converters turn that into an error text. Addresses of string blocks that were read are collected
 * in the release list, since nothing here frees them.
 */
#include "loader/dwg/embind.h"

#include <cstring>
#include <memory>
#include <utility>

namespace tavrin::loader::dwg::embind {

void Registry::addType(std::uint32_t raw, Type type) {
  // The first registration of a type stands.
  if (!m_types.contains(raw)) m_types.emplace(raw, std::move(type));
}

// Functions of the same name pile up in one list in order of registration, so overloads are kept
// side by side and duplicates are not rejected.
void Registry::addFunction(Function function) {
  // The name is still intact when it serves as the key: std::move is just a cast, and the contents
  // move inside push_back, after the lookup.
  m_functions[function.name].push_back(std::move(function));
  ++m_functionCount;
}

// One class yields three entries: the class itself and its plain and const pointer types. Both
// pointer types carry the class id, which fromWire hands on in each ClassInstance.
void Registry::addClass(std::uint32_t raw, std::uint32_t pointer, std::uint32_t constPointer,
                        const std::string& name) {
  // A repeated registration leaves the first class and the properties gathered so far untouched.
  m_classes.try_emplace(raw, Class{name, {}});
  addType(pointer, Type{Kind::classPointer, name + "*", 4, false, raw});
  addType(constPointer, Type{Kind::classPointer, "const " + name + "*", 4, false, raw});
}

// Returns false and drops the property when the class id is unknown, so addClass has to run first.
bool Registry::addProperty(std::uint32_t classRaw, Property property) {
  const auto it = m_classes.find(classRaw);
  if (it == m_classes.end()) return false;
  it->second.properties.push_back(std::move(property));
  return true;
}

const Type* Registry::type(std::uint32_t raw) const {
  const auto it = m_types.find(raw);
  return it != m_types.end() ? &it->second : nullptr;
}

// Overloads are told apart by argument count alone; if two have the same count, the one registered
// first wins.
const Function* Registry::function(std::string_view name, std::size_t argCount) const {
  const auto it = m_functions.find(name);
  if (it == m_functions.end()) return nullptr;
  for (const Function& f : it->second) {
    // The type list holds the return type besides the arguments, so a call with 2 arguments
    // matches a list of 3.
    if (f.types.size() == argCount + 1) return &f;
  }
  return nullptr;
}

const Class* Registry::classOf(std::uint32_t raw) const {
  const auto it = m_classes.find(raw);
  return it != m_classes.end() ? &it->second : nullptr;
}

// Subtracting instead of adding keeps the test free of overflow, and the first comparison keeps
// the subtraction from going below zero. With a size of 100 and address 96, a length of 4 fits and
// 5 does not; address 100 passes with length 0.
bool Memory::inBounds(std::uint64_t addr, std::uint64_t len) const {
  return addr <= m_memory->size && len <= m_memory->size - addr;
}

template <typename T>
std::optional<T> Memory::load(std::uint64_t addr) const {
  if (!inBounds(addr, sizeof(T))) return std::nullopt;
  T value{};
  // Module addresses need not be aligned for T on the host, so the value is copied rather than
  // read through a cast pointer.
  std::memcpy(&value, m_memory->data + addr, sizeof(T));
  return value;
}

// The template's body is visible in this source file alone, so each type loaded from elsewhere
// needs an instantiation here or the program won't link.
template std::optional<std::uint8_t> Memory::load(std::uint64_t) const;
template std::optional<std::int8_t> Memory::load(std::uint64_t) const;
template std::optional<std::uint16_t> Memory::load(std::uint64_t) const;
template std::optional<std::int16_t> Memory::load(std::uint64_t) const;
template std::optional<std::uint32_t> Memory::load(std::uint64_t) const;
template std::optional<std::int32_t> Memory::load(std::uint64_t) const;
template std::optional<std::uint64_t> Memory::load(std::uint64_t) const;
template std::optional<std::int64_t> Memory::load(std::uint64_t) const;
template std::optional<float> Memory::load(std::uint64_t) const;
template std::optional<double> Memory::load(std::uint64_t) const;

// Gives nothing when no NUL turns up within maxLength characters, rather than a cut-off string.
// The extra byte leaves room for the NUL: with maxLength 3, "abc" is accepted and "abcd" is not.
std::optional<std::string> Memory::cString(std::uint32_t addr, std::size_t maxLength) const {
  if (addr >= m_memory->size) return std::nullopt;
  const std::size_t available = std::min<std::size_t>(m_memory->size - addr, maxLength + 1);
  const auto* begin = reinterpret_cast<const char*>(m_memory->data + addr);
  const void* end = std::memchr(begin, 0, available);
  if (end == nullptr) return std::nullopt;
  return std::string(begin, static_cast<const char*>(end));
}

// Takes exactly len bytes, so NULs inside the data are kept.
std::optional<std::string> Memory::bytes(std::uint32_t addr, std::uint32_t len) const {
  if (!inBounds(addr, len)) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(m_memory->data + addr), len);
}

// Writes all the bytes or none. The method is const because the memory object itself stays the
// same; the bytes it points to do change.
bool Memory::store(std::uint32_t addr, std::string_view bytes) const {
  if (!inBounds(addr, bytes.size())) return false;
  std::memcpy(m_memory->data + addr, bytes.data(), bytes.size());
  return true;
}

// The block starts with a 32-bit byte count followed by the text. The count alone decides the
// length, so the closing NUL that writeStdString adds isn't looked at.
std::optional<std::string> readStdString(const Memory& memory, std::uint32_t block) {
  const auto length = memory.load<std::uint32_t>(block);
  if (!length) return std::nullopt;
  return memory.bytes(block + 4, *length);
}

// Count, text and closing NUL: "abc" needs 4 + 3 + 1 = 8 bytes. The sum is 64-bit so that a long
// text can't wrap it.
std::uint64_t stdStringBlockSize(std::string_view text) {
  return 4 + std::uint64_t{text.size()} + 1;
}

// Checks the whole block before the first store, so a text that doesn't fit leaves the memory
// unchanged. The check covers the module's memory, not the allocation: the caller must provide
// stdStringBlockSize bytes at block. The size limit keeps the cast to 32 bits exact.
bool writeStdString(const Memory& memory, std::uint32_t block, std::string_view text) {
  if (text.size() > 0xFFFF'FFF0u || !memory.inBounds(block, stdStringBlockSize(text))) {
    return false;
  }
  const auto length = static_cast<std::uint32_t>(text.size());
  char head[4];
  std::memcpy(head, &length, 4);
  // For "abc" at 100 the count goes to 100–103, the text to 104–106 and the NUL to 107. The NUL's
  // view needs its explicit length, as one built from the literal alone would be empty.
  return memory.store(block, std::string_view(head, 4)) && memory.store(block + 4, text) &&
         memory.store(block + 4 + length, std::string_view("\0", 1));
}

// Also takes 32-bit units, since readWideString passes both widths through here.
std::string utf16ToUtf8(const std::vector<std::uint32_t>& units) {
  std::string out;
  out.reserve(units.size());
  // Picks the shortest UTF-8 form for a code point: 0xE9 becomes the two bytes C3 A9.
  const auto put = [&out](std::uint32_t c) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  };
  for (std::size_t i = 0; i < units.size(); ++i) {
    const std::uint32_t u = units[i];
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] < 0xE000) {
      // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The low half
      // is then skipped so it isn't taken for a lone surrogate.
      put(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else if ((u >= 0xD800 && u < 0xE000) || u > 0x10FFFF) {
      // Lone surrogates and values above 0x10FFFF have no valid UTF-8 form, so each becomes the
      // replacement character.
      put(0xFFFD);
    } else {
      put(u);
    }
  }
  return out;
}

std::optional<std::string> readWideString(const Memory& memory, std::uint32_t block,
                                          std::uint32_t charSize) {
  if (charSize != 2 && charSize != 4) return std::nullopt;
  const auto length = memory.load<std::uint32_t>(block);
  // The length counts units, not bytes. Working in 64 bits keeps the product from wrapping, and
  // checking before the vector is created stops a garbage length from causing an allocation
  // unrelated to the memory's size.
  if (!length || !memory.inBounds(std::uint64_t{block} + 4, std::uint64_t{*length} * charSize)) {
    return std::nullopt;
  }
  std::vector<std::uint32_t> units(*length);
  for (std::uint32_t i = 0; i < *length; ++i) {
    const std::uint64_t at = std::uint64_t{block} + 4 + std::uint64_t{i} * charSize;
    // In bounds as checked above; a unit that still cannot be read reads as NUL.
    units[i] = charSize == 2 ? memory.load<std::uint16_t>(at).value_or(0)
                             : memory.load<std::uint32_t>(at).value_or(0);
  }
  return utf16ToUtf8(units);
}

namespace {

std::expected<emval::Value, std::string> fail(const Type& type, std::string_view what) {
  return std::unexpected(std::string(what) + " (" + type.name + ")");
}

// An integer of the type's width from its 64 wire bits, as JavaScript sees it.
double integerFromBits(const Type& type, std::uint64_t bits) {
  // Only the low bits of the type's width count, so the upper ones may hold anything: bits 0xFF at
  // size 1 give -1 when signed and 255 when not. A double holds every 32-bit integer exactly.
  switch (type.size) {
    case 1:
      return type.isSigned ? static_cast<double>(static_cast<std::int8_t>(bits))
                           : static_cast<double>(static_cast<std::uint8_t>(bits));
    case 2:
      return type.isSigned ? static_cast<double>(static_cast<std::int16_t>(bits))
                           : static_cast<double>(static_cast<std::uint16_t>(bits));
    default:
      return type.isSigned ? static_cast<double>(static_cast<std::int32_t>(bits))
                           : static_cast<double>(static_cast<std::uint32_t>(bits));
  }
}

}  // namespace

// What the wire's bits mean depends on the kind: the value itself, the address of a block, or a
// handle into the store. Floating types use wire.real instead.
std::expected<emval::Value, std::string> fromWire(const Type& type, Wire wire, const Memory& memory,
                                                  emval::Store& store, Blocks& release) {
  const auto address = static_cast<std::uint32_t>(wire.bits);
  switch (type.kind) {
    case Kind::voidType: return emval::Undefined{};
    case Kind::boolean: return static_cast<std::uint32_t>(wire.bits) != 0;
    case Kind::integer:
    case Kind::enumeration: return integerFromBits(type, wire.bits);
    case Kind::bigint: return emval::BigInt{wire.bits, type.isSigned};
    case Kind::floating: return wire.real;
    case Kind::string: {
      auto text = readStdString(memory, address);
      if (!text) return fail(type, "string outside the module's memory");
      // Listed after the text has been copied out, and only on success; a block that couldn't be
      // read is not put on the list.
      release.push_back(address);
      return std::move(*text);
    }
    case Kind::wstring: {
      auto text = readWideString(memory, address, type.size);
      if (!text) return fail(type, "string outside the module's memory");
      release.push_back(address);
      return std::move(*text);
    }
    case Kind::emval: {
      auto value = store.take(address);
      if (!value) return fail(type, "unknown value handle");
      return std::move(*value);
    }
    case Kind::classPointer:
      // A null pointer becomes Null, so a ClassInstance made here never has address 0. The
      // object's own fields are not read at this point.
      if (address == 0) return emval::Null{};
      return emval::ClassInstance{type.classType, address};
    // The address leads to a header of two 32-bit words, the element count and then the data
    // address. Elements are copied, so later writes to the memory don't show in the array. A count
    // of 3 with 8-byte elements needs 24 bytes in bounds.
    case Kind::memoryView: {
      const auto size = memory.load<std::uint32_t>(address);
      const auto data = memory.load<std::uint32_t>(std::uint64_t{address} + 4);
      if (!size || !data || !memory.inBounds(*data, std::uint64_t{*size} * type.size)) {
        return fail(type, "view outside the module's memory");
      }
      auto array = std::make_shared<emval::Array>();
      array->items.reserve(*size);
      for (std::uint32_t i = 0; i < *size; ++i) {
        const std::uint64_t at = std::uint64_t{*data} + std::uint64_t{i} * type.size;
        if (type.isFloat) {
          array->items.emplace_back(type.size == 8
                                        ? memory.load<double>(at).value_or(0)
                                        : static_cast<double>(memory.load<float>(at).value_or(0)));
        } else if (type.size == 8) {
          // 64-bit integers stay BigInt because a double can't hold all of them exactly.
          array->items.emplace_back(
              emval::BigInt{memory.load<std::uint64_t>(at).value_or(0), type.isSigned});
        } else if (type.size == 4) {
          array->items.emplace_back(
              integerFromBits(type, memory.load<std::uint32_t>(at).value_or(0)));
        } else if (type.size == 2) {
          array->items.emplace_back(
              integerFromBits(type, memory.load<std::uint16_t>(at).value_or(0)));
        } else {
          array->items.emplace_back(
              integerFromBits(type, memory.load<std::uint8_t>(at).value_or(0)));
        }
      }
      return array;
    }
  }
  return fail(type, "unknown kind of type");
}

// Reads a value lying in memory, such as a field, where fromWire expects one already in wire form.
// Strings read this way also put their block on the release list.
std::expected<emval::Value, std::string> readValue(const Type& type, std::uint32_t addr,
                                                   const Memory& memory, emval::Store& store,
                                                   Blocks& release) {
  Wire wire;
  switch (type.kind) {
    case Kind::voidType: return emval::Undefined{};
    // The view's header lies at addr itself, so the address is passed on without a load.
    case Kind::memoryView: wire.bits = addr; break;
    case Kind::boolean: {
      // Loads a single byte, because fromWire tests 32 bits and neighbouring bytes would otherwise
      // turn false into true.
      const auto byte = memory.load<std::uint8_t>(addr);
      if (!byte) return fail(type, "value outside the module's memory");
      wire.bits = *byte;
      break;
    }
    case Kind::floating: {
      if (type.size == 4) {
        const auto f = memory.load<float>(addr);
        if (!f) return fail(type, "value outside the module's memory");
        wire.real = *f;
      } else {
        const auto d = memory.load<double>(addr);
        if (!d) return fail(type, "value outside the module's memory");
        wire.real = *d;
      }
      break;
    }
    case Kind::bigint: {
      const auto v = memory.load<std::uint64_t>(addr);
      if (!v) return fail(type, "value outside the module's memory");
      wire.bits = *v;
      break;
    }
    case Kind::integer:
    case Kind::enumeration: {
      // Narrow values are loaded without their sign; integerFromBits restores it from the type's
      // width, so byte 0xFE in a signed type comes out as -2.
      std::optional<std::uint64_t> v;
      if (type.size == 1) {
        if (auto b = memory.load<std::uint8_t>(addr)) v = *b;
      } else if (type.size == 2) {
        if (auto h = memory.load<std::uint16_t>(addr)) v = *h;
      } else {
        if (auto w = memory.load<std::uint32_t>(addr)) v = *w;
      }
      if (!v) return fail(type, "value outside the module's memory");
      wire.bits = *v;
      break;
    }
    // The slot holds a 32-bit address or handle, not the content, and fromWire follows it from
    // there.
    case Kind::string:
    case Kind::wstring:
    case Kind::emval:
    case Kind::classPointer: {
      const auto pointer = memory.load<std::uint32_t>(addr);
      if (!pointer) return fail(type, "value outside the module's memory");
      wire.bits = *pointer;
      break;
    }
  }
  return fromWire(type, wire, memory, store, release);
}

}  // namespace tavrin::loader::dwg::embind
