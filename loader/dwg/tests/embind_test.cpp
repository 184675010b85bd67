// The emval handle table and embind's wire formats, on a memory of our own.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "loader/dwg/embind.h"
#include "loader/dwg/emval.h"

namespace tavrin::loader::dwg {
namespace {

using emval::Store;
using emval::Value;

TEST(EmvalStore, ConstantsAreFixedAndOtherValuesGetReusableHandles) {
  Store store;
  EXPECT_EQ(store.toHandle(emval::Undefined{}), Store::kUndefined);
  EXPECT_EQ(store.toHandle(emval::Null{}), Store::kNull);
  EXPECT_EQ(store.toHandle(true), Store::kTrue);
  EXPECT_EQ(store.toHandle(false), Store::kFalse);
  // The constants are never counted nor freed.
  EXPECT_TRUE(store.decref(Store::kTrue));
  // The fatal form stops the test on a null pointer, which the next line would dereference.
  ASSERT_NE(store.value(Store::kTrue), nullptr);
  EXPECT_EQ(*store.value(Store::kTrue), Value(true));
  // Four constants were handed out above, yet the count is 0: it covers only values that occupy a
  // slot.
  EXPECT_EQ(store.liveHandles(), 0u);

  const auto a = store.toHandle(1.5);
  const auto b = store.toHandle(std::string("x"));
  ASSERT_TRUE(a && b);
  // A fresh store gives 10 first and then 12, so these numbers hold only while nothing is stored
  // earlier in the test.
  EXPECT_EQ(*a, 10u);
  EXPECT_EQ(*b, 12u);
  EXPECT_EQ(store.liveHandles(), 2u);

  // Two references: the first decref keeps it, the second frees it for reuse.
  EXPECT_TRUE(store.incref(*a));
  EXPECT_TRUE(store.decref(*a));
  ASSERT_NE(store.value(*a), nullptr);
  EXPECT_TRUE(store.decref(*a));
  EXPECT_EQ(store.value(*a), nullptr);
  // The handle is already free, so a further decref reports failure instead of counting below
  // zero.
  EXPECT_FALSE(store.decref(*a));
  const auto c = store.toHandle(2.0);
  // Both sides are optionals and `a` holds 10, so this fails on an empty result as well as on a
  // new number such as 14.
  EXPECT_EQ(c, a);

  // take: the value, and one reference given up.
  const auto taken = store.take(*b);
  ASSERT_TRUE(taken);
  EXPECT_EQ(*taken, Value(std::string("x")));
  EXPECT_EQ(store.value(*b), nullptr);
  // `b` had only the reference from toHandle, so the first take freed the slot and the second
  // finds nothing.
  EXPECT_FALSE(store.take(*b));
}

TEST(EmvalStore, RejectsHandlesItNeverGaveAndStopsAtItsLimit) {
  Store store(2);
  // These must be tried before the first toHandle: 10 is the first handle a store gives out, and
  // it is bad only while the store is empty.
  for (const std::uint32_t bad : {0u, 1u, 3u, 9u, 11u, 10u, 0xFFFF'FFFEu}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(store.value(bad), nullptr);
    EXPECT_FALSE(store.incref(bad));
    EXPECT_FALSE(store.decref(bad));
  }
  EXPECT_TRUE(store.toHandle(1.0));
  EXPECT_TRUE(store.toHandle(2.0));
  // Both slots of the limit are in use, so the result is an empty optional.
  EXPECT_FALSE(store.toHandle(3.0));
  EXPECT_TRUE(store.toHandle(emval::Null{}));  // constants need no slot
}

TEST(EmvalStore, ObjectsAreSharedBetweenHandlesLikeJavaScriptObjects) {
  Store store;
  auto object = std::make_shared<emval::Object>();
  auto inner = std::make_shared<emval::Array>();
  const auto o = store.toHandle(object);
  const auto i = store.toHandle(inner);
  ASSERT_TRUE(o && i);
  object->set("items", *store.value(*i));
  inner->items.emplace_back(4.0);
  object->set("items", *store.value(*i));  // set again: replaced, not added
  ASSERT_EQ(object->properties.size(), 1u);
  // The array is reached through the handle of the outer object, so the 4.0 appended through
  // `inner` shows up only if store and property share one array instead of copying it.
  const auto* items = emval::asArray(*emval::property(*store.value(*o), "items"));
  ASSERT_NE(items, nullptr);
  EXPECT_EQ(items->items.size(), 1u);
  EXPECT_EQ(emval::property(*store.value(*o), "missing"), nullptr);
}

TEST(EmvalValue, ReadersAnswerOnlyForTheirKind) {
  EXPECT_EQ(emval::asNumber(Value(2.5)), 2.5);
  // The flag marks the 64 bits as signed, so all ones read as -1 and not as 2^64 - 1.
  EXPECT_EQ(emval::asNumber(Value(emval::BigInt{0xFFFF'FFFF'FFFF'FFFFu, true})), -1.0);
  EXPECT_EQ(emval::asInteger(Value(7.0)), 7);
  EXPECT_FALSE(emval::asInteger(Value(7.5)));
  // 1e300 has no fraction, unlike 7.5, but lies far outside the 64-bit range.
  EXPECT_FALSE(emval::asInteger(Value(1e300)));
  EXPECT_FALSE(emval::asNumber(Value(std::string("7"))));
  EXPECT_EQ(emval::asString(Value(1.0)), nullptr);
  EXPECT_TRUE(emval::isNullish(Value(emval::Null{})));
  EXPECT_FALSE(emval::isNullish(Value(0.0)));
}

// A little linear memory for the wire formats.
struct TestMemory {
  // The order of the members matters: `raw` points into this vector and `memory` points at `raw`.
  // Resizing the vector or copying the struct would leave those pointers aimed at the old storage.
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(256);
  wasm_rt_memory_t raw{bytes.data(), 0, 0, 256};
  embind::Memory memory{&raw};

  // Neither helper checks bounds, so callers must keep the written range within the 256 bytes.
  void put32(std::uint32_t at, std::uint32_t v) { std::memcpy(bytes.data() + at, &v, 4); }
  void put(std::uint32_t at, const void* data, std::size_t n) {
    std::memcpy(bytes.data() + at, data, n);
  }
};

TEST(EmbindWire, StdStringBlocksRoundTripAndAreCheckedAgainstTheMemory) {
  TestMemory m;
  const std::string text("a\0b\xC3\xA9", 5);  // embedded NUL and UTF-8 survive
  // Four bytes of length, five of text and one terminating NUL make 10.
  ASSERT_EQ(embind::stdStringBlockSize(text), 10u);
  ASSERT_TRUE(embind::writeStdString(m.memory, 16, text));
  EXPECT_EQ(m.bytes[16 + 4 + 5], 0);
  EXPECT_EQ(embind::readStdString(m.memory, 16), text);

  // The block would end at 250 + 10 = 260, past the 256 bytes.
  EXPECT_FALSE(embind::writeStdString(m.memory, 250, text));
  m.put32(200, 100);  // claims 100 bytes where 52 remain
  EXPECT_FALSE(embind::readStdString(m.memory, 200));
  // Only two bytes remain here, too few for the length field itself.
  EXPECT_FALSE(embind::readStdString(m.memory, 254));
  // In 32 bits, 100 + 4 + 0xFFFFFFFF wraps round to 103, which looks in range, so the bounds check
  // must not overflow.
  m.put32(100, 0xFFFF'FFFFu);
  EXPECT_FALSE(embind::readStdString(m.memory, 100));
}

TEST(EmbindWire, WideStringsBecomeUtf8) {
  TestMemory m;
  // One unit of ASCII, one that takes two UTF-8 bytes, a surrogate pair for U+1F600, and a lone
  // low surrogate that comes out as U+FFFD (EF BF BD).
  const std::uint16_t units[] = {'A', 0x10D, 0xD83D, 0xDE00, 0xDC00};
  // The length counts units, not bytes: 5 units take 10 bytes.
  m.put32(0, 5);
  m.put(4, units, sizeof units);
  EXPECT_EQ(embind::readWideString(m.memory, 0, 2), "A\xC4\x8D\xF0\x9F\x98\x80\xEF\xBF\xBD");
  m.put32(0, 1000);
  EXPECT_FALSE(embind::readWideString(m.memory, 0, 2));
  EXPECT_FALSE(embind::readWideString(m.memory, 0, 3));
}

TEST(EmbindWire, ValuesComeBackAsJavaScriptWouldSeeThem) {
  TestMemory m;
  Store store;
  // `bits` carries integers, booleans and pointers, `real` carries floating values; both go into
  // the same Wire, and the type's kind decides which one counts.
  struct Case {
    const char* what;
    embind::Type type;
    std::uint64_t bits;
    double real;
    Value expected;
  };
  // Narrow types use only their own low bytes: 0x1FF as an unsigned char gives 255, and 0x8000 as
  // a short gives 32768 - 65536 = -32768.
  const std::vector<Case> cases = {
      {"signed char", {embind::Kind::integer, "signed char", 1, true}, 0xFF, 0, Value(-1.0)},
      {"unsigned char", {embind::Kind::integer, "unsigned char", 1, false}, 0x1FF, 0, Value(255.0)},
      {"short", {embind::Kind::integer, "short", 2, true}, 0x8000, 0, Value(-32768.0)},
      {"int", {embind::Kind::integer, "int", 4, true}, 0xFFFF'FFFFu, 0, Value(-1.0)},
      {"unsigned int",
       {embind::Kind::integer, "unsigned int", 4, false},
       0xFFFF'FFFFu,
       0,
       Value(4294967295.0)},
      {"enum", {embind::Kind::enumeration, "Dwg_Error", 4, false}, 128, 0, Value(128.0)},
      {"bool", {embind::Kind::boolean, "bool", 1, false}, 2, 0, Value(true)},
      {"double", {embind::Kind::floating, "double", 8}, 0, -0.25, Value(-0.25)},
      {"uint64",
       {embind::Kind::bigint, "uint64_t", 8, false},
       1ull << 40,
       0,
       Value(emval::BigInt{1ull << 40, false})},
      {"void", {embind::Kind::voidType, "void"}, 5, 0, Value(emval::Undefined{})},
      {"null pointer",
       {embind::Kind::classPointer, "dwg_point_3d*", 4, false, 77},
       0,
       0,
       Value(emval::Null{})},
      {"pointer",
       {embind::Kind::classPointer, "dwg_point_3d*", 4, false, 77},
       64,
       0,
       Value(emval::ClassInstance{77, 64})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new list for each case, because none of these kinds may leave a block to release.
    embind::Blocks release;
    const auto v = embind::fromWire(c.type, embind::Wire{c.bits, c.real}, m.memory, store, release);
    ASSERT_TRUE(v.has_value()) << v.error();
    EXPECT_EQ(*v, c.expected);
    EXPECT_TRUE(release.empty());
  }
}

TEST(EmbindWire, StringsAndHandlesReadFromAnArgumentPackChangeHands) {
  TestMemory m;
  Store store;
  const embind::Type string{embind::Kind::string, "std::string", 1};
  const embind::Type value{embind::Kind::emval, "emscripten::val"};
  const embind::Type shortInt{embind::Kind::integer, "short", 2, true};

  ASSERT_TRUE(embind::writeStdString(m.memory, 64, "vrstva"));
  // The argument slot holds the address of the string block, not the text.
  m.put32(0, 64);
  embind::Blocks release;
  auto text = embind::readValue(string, 0, m.memory, store, release);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, Value(std::string("vrstva")));
  // Reading does not free the block; its address is noted here for the caller to release.
  EXPECT_EQ(release, embind::Blocks{64});

  const auto handle = store.toHandle(3.0);
  ASSERT_TRUE(handle);
  m.put32(8, *handle);
  auto taken = embind::readValue(value, 8, m.memory, store, release);
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(*taken, Value(3.0));
  EXPECT_EQ(store.value(*handle), nullptr);
  // The slot still holds the old number, but the first read took the only reference, so the handle
  // is dead.
  EXPECT_FALSE(embind::readValue(value, 8, m.memory, store, release).has_value());

  const std::int16_t minus = -2;
  m.put(16, &minus, 2);
  // Two bytes are read and sign-extended; a four-byte read would take in the zeros behind them and
  // give 65534.
  EXPECT_EQ(embind::readValue(shortInt, 16, m.memory, store, release), Value(-2.0));
  EXPECT_FALSE(embind::readValue(shortInt, 255, m.memory, store, release).has_value());
  // The four-byte address would run from 254 to 258, so the read fails before a string block is
  // looked at.
  EXPECT_FALSE(embind::readValue(string, 254, m.memory, store, release).has_value());
}

TEST(EmbindRegistry, FindsFunctionsByNameAndArgumentCount) {
  embind::Registry registry;
  registry.addType(1, {embind::Kind::integer, "int"});
  registry.addType(1, {embind::Kind::floating, "double", 8});  // the first one stays
  EXPECT_EQ(registry.type(1)->kind, embind::Kind::integer);
  // The first type is the result, so {1, 1} is found under one argument and {1, 1, 1} under two.
  registry.addFunction({"f", {1, 1}, "ipi", 3, 4});
  registry.addFunction({"f", {1, 1, 1}, "ipii", 5, 6});
  EXPECT_EQ(registry.function("f", 1)->invoker, 3u);
  EXPECT_EQ(registry.function("f", 2)->invoker, 5u);
  // The count must match exactly; there is no fallback to the closest overload.
  EXPECT_EQ(registry.function("f", 3), nullptr);
  EXPECT_EQ(registry.function("g", 1), nullptr);

  registry.addClass(20, 21, 22, "dwg_point_3d");
  EXPECT_TRUE(registry.addProperty(20, {"x", 1, "dpp", 7, 8}));
  // No class 99 was added, so the property is refused.
  EXPECT_FALSE(registry.addProperty(99, {"x", 1, "dpp", 7, 8}));
  ASSERT_NE(registry.type(21), nullptr);
  // addClass also registered 21 as a type, and its classType leads back to class 20.
  EXPECT_EQ(registry.type(21)->classType, 20u);
  EXPECT_EQ(registry.classOf(20)->properties.size(), 1u);
}

}  // namespace
}  // namespace tavrin::loader::dwg
