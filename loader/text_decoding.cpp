/*
 * Finds out which encoding a DXF file uses, converts its bytes to UTF-8 and resolves the escape
 * codes written inside its strings. Detection reads two header variables, maps the code page to a
 * label, and lets UTF-8 content overrule a single-byte or multi-byte choice. That label then
 * selects the route: single-byte pages go through 256-entry tables built once with ICU, while
 * UTF-8 and multi-byte encodings are streamed through a converter opened for the call. The tables
 * are shared between threads behind mutexes and are not changed once built. The escape decoders
 * work on text that is already UTF-8 and do not depend on the detection.
 */
#include "loader/text_decoding.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

#include "loader/detail/byte_scan.h"

namespace tavrin::loader {

namespace {

// Bounds the search for header variables, so a large file without them is not scanned to its end.
// A variable that starts after the first 524,288 bytes counts as absent.
constexpr std::size_t kHeaderWindow = 524'288;

// Keys are in upper case and compared exactly, so a value from a file has to pass through
// trimUpper first. Both views refer to string literals, so a label handed out stays valid.
struct CodePageRow {
  std::string_view codePage;
  std::string_view label;
};

// $DWGCODEPAGE values as AutoCAD writes them, mapped to Encoding Standard labels. The DOS
// code pages have no decoder of their own there, so they borrow the nearest one.
constexpr std::array<CodePageRow, 23> kCodePages{{
    {"ANSI_874", "windows-874"},
    {"ANSI_932", "shift_jis"},
    {"ANSI_936", "gbk"},
    {"ANSI_949", "euc-kr"},
    {"ANSI_950", "big5"},
    {"ANSI_1250", "windows-1250"},
    {"ANSI_1251", "windows-1251"},
    {"ANSI_1252", "windows-1252"},
    {"ANSI_1253", "windows-1253"},
    {"ANSI_1254", "windows-1254"},
    {"ANSI_1255", "windows-1255"},
    {"ANSI_1256", "windows-1256"},
    {"ANSI_1257", "windows-1257"},
    {"ANSI_1258", "windows-1258"},
    {"DOS437", "ibm866"},
    {"DOS850", "windows-1252"},
    {"DOS852", "ibm866"},
    {"DOS866", "ibm866"},
    {"ISO8859_1", "iso-8859-1"},
    {"ISO8859_2", "iso-8859-2"},
    {"ISO8859_5", "iso-8859-5"},
    {"ISO8859_7", "iso-8859-7"},
    {"UTF8", "utf-8"},
}};

// The singleByte flag picks between a byte table and a streaming converter. There is no row for
// utf-8, so callers must deal with that label before they look here.
struct LabelRow {
  std::string_view label;
  std::string_view icuName;
  bool singleByte;
};

// The Encoding Standard's decoders by the ICU converter closest to each. Latin-1 is
// decoded as windows-1252 there, gbk as gb18030, euc-kr as windows-949 and big5 with the
// HKSCS extensions.
constexpr std::array<LabelRow, 20> kLabels{{
    {"windows-874", "windows-874-2000", true},
    {"windows-1250", "windows-1250", true},
    {"windows-1251", "windows-1251", true},
    {"windows-1252", "windows-1252", true},
    {"windows-1253", "windows-1253", true},
    {"windows-1254", "windows-1254", true},
    {"windows-1255", "windows-1255", true},
    {"windows-1256", "windows-1256", true},
    {"windows-1257", "windows-1257", true},
    {"windows-1258", "windows-1258", true},
    {"ibm866", "ibm-866", true},
    {"iso-8859-1", "windows-1252", true},
    {"latin1", "windows-1252", true},
    {"iso-8859-2", "iso-8859-2", true},
    {"iso-8859-5", "iso-8859-5", true},
    {"iso-8859-7", "iso-8859-7", true},
    {"shift_jis", "Shift_JIS", false},
    {"gbk", "gb18030", false},
    {"euc-kr", "windows-949", false},
    {"big5", "Big5-HKSCS", false},
}};

// The result points into kLabels itself. byteTableFor and forLabel subtract the start of the array
// from it to get a cache index, so a pointer to a copied row would not work there.
const LabelRow* findLabel(std::string_view label) {
  for (const auto& row : kLabels) {
    if (row.label == label) return &row;
  }
  return nullptr;
}

// Lets every early return close the converter.
struct ConverterCloser {
  void operator()(UConverter* c) const noexcept { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// Bytes that a code page leaves undefined become U+FFFD (ICU's own default for single-byte
// pages is U+001A, which would silently turn them into control characters).
void replacementCallback(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                         UConverterCallbackReason reason, UErrorCode* err) {
  if (reason > UCNV_IRREGULAR) return;  // reset, close, clone
  // ICU calls in with the error already set. It has to be cleared before the write, since ICU
  // functions do nothing on a failed code, and clearing it also lets the conversion go on after
  // the bad byte.
  static const UChar kReplacement = 0xFFFD;
  *err = U_ZERO_ERROR;
  ucnv_cbToUWriteUChars(args, &kReplacement, 1, 0, err);
}

// Returns null when ICU does not know the name or refuses the callback. The name is copied into a
// string because a string_view need not end in NUL. Each call opens a separate converter, so no
// conversion state is shared between threads.
ConverterPtr openConverter(std::string_view icuName) {
  UErrorCode err = U_ZERO_ERROR;
  ConverterPtr conv(ucnv_open(std::string(icuName).c_str(), &err));
  if (U_FAILURE(err)) return nullptr;
  ucnv_setToUCallBack(conv.get(), replacementCallback, nullptr, nullptr, nullptr, &err);
  return U_FAILURE(err) ? nullptr : std::move(conv);
}

// UTF-8 of each byte of a single-byte code page, built once per label.
struct ByteTable {
  // Only the first length[b] bytes of an entry count and the rest stay zero. The length is needed
  // because byte 0 is itself a valid one-byte entry.
  std::array<std::array<char, 4>, 256> utf8{};
  std::array<std::uint8_t, 256> length{};
};

void appendUtf8To(Bytes& out, char32_t cp) {
  std::string s;
  appendUtf8(s, cp);
  out.insert(out.end(), s.begin(), s.end());
}

// Converts each upper byte on its own and stores its UTF-8 form. Bytes below 0x80 are taken as
// ASCII without asking ICU, and decodeInto relies on that when it copies ASCII runs without the
// table.
std::optional<ByteTable> buildByteTable(const LabelRow& row) {
  ConverterPtr conv = openConverter(row.icuName);
  if (!conv) return std::nullopt;
  ByteTable table;
  const bool windows = row.label.starts_with("windows-");
  for (int b = 0; b < 256; ++b) {
    char32_t cp = 0xFFFD;
    if (b < 0x80) {
      cp = static_cast<char32_t>(b);
    } else {
      const char in = static_cast<char>(b);
      const char* src = &in;
      UChar dst[4];
      UChar* target = dst;
      UErrorCode err = U_ZERO_ERROR;
      // Each byte must be decoded as a complete input, so state left by the one before is dropped
      // here and the flush flag below marks the end.
      ucnv_reset(conv.get());
      ucnv_toUnicode(conv.get(), &target, dst + 4, &src, src + 1, nullptr, true, &err);
      // Anything but exactly one UTF-16 unit leaves the preset U+FFFD in place.
      if (U_SUCCESS(err) && target - dst == 1) cp = dst[0];
      // The windows-* decoders of the web map every otherwise undefined byte to the C1
      // control of the same value rather than to U+FFFD.
      if (windows && cp == 0xFFFD && b < 0xA0) cp = static_cast<char32_t>(b);
    }
    std::string s;
    appendUtf8(s, cp);
    table.length[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(s.size());
    std::copy(s.begin(), s.end(), table.utf8[static_cast<std::size_t>(b)].begin());
  }
  return table;
}

// Builds the table on first use and returns null if its converter cannot be opened. The returned
// pointer stays valid without the lock, because the array is static and a slot is written only
// once.
const ByteTable* byteTableFor(const LabelRow& row) {
  static std::mutex mutex;
  static std::array<std::optional<ByteTable>, kLabels.size()> tables;
  // Kept apart from the optional so that a failed build is remembered too and not tried again on
  // each call.
  static std::array<bool, kLabels.size()> built{};
  const auto index = static_cast<std::size_t>(&row - kLabels.data());
  std::lock_guard lock(mutex);
  if (!built[index]) {
    tables[index] = buildByteTable(row);
    built[index] = true;
  }
  const std::optional<ByteTable>& table = tables[index];
  return table ? &*table : nullptr;
}

// Streams the input through a fixed UTF-16 buffer. When no converter opens it returns false before
// clearing out, so the caller's content survives that failure.
bool decodeMultiByte(Bytes& out, const std::uint8_t* data, std::size_t size,
                     std::string_view icuName) {
  ConverterPtr conv = openConverter(icuName);
  if (!conv) return false;
  out.clear();
  out.reserve(size + size / 2);
  const char* src = reinterpret_cast<const char*>(data);
  const char* srcEnd = src + size;
  std::array<UChar, 16384> buffer;
  while (true) {
    UChar* target = buffer.data();
    UErrorCode err = U_ZERO_ERROR;
    // ICU moves src forward, so the next round resumes where this one stopped. The flush flag is
    // true because all the input is present, which makes a sequence cut off at the end count as
    // malformed instead of being held back.
    ucnv_toUnicode(conv.get(), &target, buffer.data() + buffer.size(), &src, srcEnd, nullptr, true,
                   &err);
    // Turn the UTF-16 chunk into UTF-8, pairing surrogates; a chunk never ends inside a
    // pair that matters because a cut pair is rejoined below.
    const UChar* p = buffer.data();
    while (p < target) {
      char32_t cp = *p++;
      if (cp >= 0xD800 && cp <= 0xDBFF && p < target && *p >= 0xDC00 && *p <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<char32_t>(*p++) - 0xDC00);
      }
      appendUtf8To(out, cp);
    }
    // A full buffer is the normal way to end a chunk. The converter keeps what did not fit, so the
    // loop must go on with the same one.
    if (err == U_BUFFER_OVERFLOW_ERROR) continue;
    return U_SUCCESS(err);
  }
}

// Expects the name, a line break, a numeric group code, another break and then the value, so
// "$ACADVER", "1", "AC1018" on three lines gives "AC1018". Any number is accepted as the code.
// Only the first occurrence of the name is tried, and only the 200 bytes after it are read. A
// missing name or a different layout gives an empty string.
std::string headerValue(std::string_view text, std::string_view name) {
  const std::size_t at = text.find(name);
  if (at == std::string_view::npos) return {};
  std::string_view w = text.substr(at + name.size(), 200);
  std::size_t i = 0;
  // The white space before a line break may itself hold line breaks (blank lines): take the
  // whole run and back off to just after its last LF, as a greedy pattern would.
  auto spacesThenBreak = [&] {
    const std::size_t start = i;
    while (i < w.size() && (w[i] == ' ' || w[i] == '\t' || w[i] == '\v' || w[i] == '\f' ||
                            w[i] == '\r' || w[i] == '\n')) {
      ++i;
    }
    // Find the last line break within the white space run and stop right after it.
    std::size_t j = i;
    while (j > start && w[j - 1] != '\n') --j;
    // Without an LF in the run there is no line break; a CR alone does not count.
    if (j == start) return false;
    i = j;
    return true;
  };
  if (!spacesThenBreak()) return {};
  while (i < w.size() && (w[i] == ' ' || w[i] == '\t' || w[i] == '\v' || w[i] == '\f')) ++i;
  const std::size_t digits = i;
  while (i < w.size() && w[i] >= '0' && w[i] <= '9') ++i;
  if (i == digits) return {};
  if (!spacesThenBreak()) return {};
  const std::size_t valueStart = i;
  while (i < w.size() && w[i] != '\r' && w[i] != '\n') ++i;
  // The casts in the trims below keep bytes from 0x80 up from comparing as negative, and so as
  // blanks, where char is signed.
  std::string_view v = w.substr(valueStart, i - valueStart);
  while (!v.empty() && static_cast<unsigned char>(v.front()) <= ' ') v.remove_prefix(1);
  while (!v.empty() && static_cast<unsigned char>(v.back()) <= ' ') v.remove_suffix(1);
  return std::string(v);
}

// Folds ASCII letters only, without the locale, so "  ansi_1251 " becomes the key "ANSI_1251" on
// any system.
std::string trimUpper(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

int hexValue(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Needs exactly four hex digits from the given position and returns -1 if the text ends early or
// one is not hex. Valid results run from 0 to 0xFFFF, so -1 cannot be mistaken for a value.
int hex4(std::string_view s, std::size_t at) noexcept {
  if (at + 4 > s.size()) return -1;
  int v = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    const int h = hexValue(s[at + k]);
    if (h < 0) return -1;
    v = v * 16 + h;
  }
  return v;
}

}  // namespace

// Surrogates and values past U+10FFFF are replaced first, so what is appended is always
// well-formed UTF-8.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
  if (cp > 0x10FFFF) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    // U+00D8 shows the split: 0xD8 >> 6 is 3, giving C3, and the low six bits are 0x18, giving 98.
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The comparison is exact; the caller folds case and trims.
std::optional<std::string_view> codePageLabel(std::string_view codePage) {
  for (const auto& row : kCodePages) {
    if (row.codePage == codePage) return row.label;
  }
  return std::nullopt;
}

// Tries the real resource instead of trusting the table, since an ICU build may lack a converter.
// For a single-byte label this also fills the cached table, so the later decoding does not build
// it again.
bool canDecode(std::string_view label) {
  if (label == "utf-8") return true;
  const LabelRow* row = findLabel(label);
  if (!row) return false;
  if (row->singleByte) return byteTableFor(*row) != nullptr;
  return openConverter(row->icuName) != nullptr;
}

// A loose test that looks only at lead and continuation bit patterns, so an overlong C0 80 passes
// here although isValidUtf8 rejects it. Plain ASCII returns false, because it gives no evidence
// for UTF-8.
bool looksLikeUtf8(const std::uint8_t* data, std::size_t size, std::size_t limit) {
  const std::size_t n = std::min(size, limit);
  bool seen = false;
  std::size_t i = 0;
  while (i < n) {
    i = detail::skipAscii(data, i, n);
    if (i >= n) break;
    const std::uint8_t b = data[i];
    std::size_t extra = 0;
    if ((b & 0xE0) == 0xC0) {
      extra = 1;
    } else if ((b & 0xF0) == 0xE0) {
      extra = 2;
    } else if ((b & 0xF8) == 0xF0) {
      extra = 3;
    } else {
      return false;
    }
    if (i + extra >= n) break;  // cut off by the window: neither counted nor judged
    for (std::size_t k = 1; k <= extra; ++k) {
      if ((data[i + k] & 0xC0) != 0x80) return false;
    }
    seen = true;
    i += extra + 1;
  }
  return seen;
}

// Strict check of the whole text. Unlike looksLikeUtf8 it accepts ASCII and empty text and fails
// on a sequence cut off at the end.
bool isValidUtf8(std::string_view text) noexcept {
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    i = detail::skipAscii(s, i, n);
    if (i >= n) break;
    const std::uint8_t b = s[i];
    std::size_t len = 0;
    char32_t cp = 0;
    // C0 and C1 could only begin overlong forms, and leads from F5 up would pass U+10FFFF, so both
    // are refused by their first byte.
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
      cp = b & 0x1Fu;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      cp = b & 0x0Fu;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      cp = b & 0x07u;
    } else {
      return false;
    }
    if (i + len > n) return false;
    for (std::size_t k = 1; k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (s[i + k] & 0x3Fu);
    }
    // Some accepted leads still allow bad values: E0 80 80 gives 0, which is overlong, ED A0 80
    // gives the surrogate D800, and F4 90 80 80 gives 0x110000.
    if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) {
      return false;
    }
    i += len;
  }
  return true;
}

namespace detail {

// Returns null for unknown labels, for multi-byte ones and for utf-8, so the caller needs another
// route for those. A decoder is built once per label and its address stays valid afterwards.
const SingleByteDecoder* SingleByteDecoder::forLabel(std::string_view label) {
  static std::mutex mutex;
  static std::array<std::optional<SingleByteDecoder>, kLabels.size()> decoders;
  const LabelRow* row = findLabel(label);
  if (!row || !row->singleByte) return nullptr;
  // Fetched before the lock below is taken, so the two mutexes are never held together.
  const ByteTable* table = byteTableFor(*row);
  if (!table) return nullptr;
  const auto index = static_cast<std::size_t>(row - kLabels.data());
  std::lock_guard lock(mutex);
  std::optional<SingleByteDecoder>& decoder = decoders[index];
  if (!decoder) {
    SingleByteDecoder d;
    // The entries are copied, so append can run without the ByteTable and without a lock.
    for (std::size_t b = 0; b < 256; ++b) {
      std::copy(table->utf8[b].begin(), table->utf8[b].end(), d.table[b].bytes);
      d.table[b].length = table->length[b];
    }
    decoder = d;
  }
  return &*decoder;
}

// Adds to out without clearing it. Each byte stands for itself, so a text may be passed in pieces
// cut anywhere.
void SingleByteDecoder::append(std::string& out, const std::uint8_t* data, std::size_t size) const {
  for (std::size_t i = 0; i < size; ++i) {
    const Entry& e = table[data[i]];
    out.append(e.bytes, e.length);
  }
}

// Replaces the content of out on success and returns false for a label that has no decoder.
bool decodeInto(Bytes& out, const std::uint8_t* data, std::size_t size, std::string_view label) {
  if (label == "utf-8") {
    // Invalid sequences become U+FFFD, one per maximal invalid part, as the web decoder
    // does; ICU's UTF-8 converter follows the same rule.
    return decodeMultiByte(out, data, size, "UTF-8");
  }
  // Row lookup comes after the utf-8 branch because kLabels has no entry for that label.
  const LabelRow* row = findLabel(label);
  if (!row) return false;
  if (!row->singleByte) return decodeMultiByte(out, data, size, row->icuName);
  const ByteTable* table = byteTableFor(*row);
  if (!table) return false;
  out.clear();
  out.reserve(size + size / 8);
  std::size_t i = 0;
  while (i < size) {
    // ASCII is the same in each table, so whole runs are copied at once and only the bytes from
    // 0x80 up are looked up one by one.
    const std::size_t ascii = skipAscii(data, i, size);
    out.insert(out.end(), data + i, data + ascii);
    i = ascii;
    while (i < size && data[i] >= 0x80) {
      const auto& seq = table->utf8[data[i]];
      out.insert(out.end(), seq.begin(), seq.begin() + table->length[data[i]]);
      ++i;
    }
  }
  return true;
}

}  // namespace detail

std::optional<std::string> decodeToUtf8(const std::uint8_t* data, std::size_t size,
                                        std::string_view label) {
  Bytes out;
  if (!detail::decodeInto(out, data, size, label)) return std::nullopt;
  return std::string(out.begin(), out.end());
}

// The version is asked first, then the code page, then a fallback, and last the content.
std::string detectEncoding(const Bytes& bytes) {
  const std::size_t n = std::min(bytes.size(), kHeaderWindow);
  // Latin-1 keeps one character per byte, so plain byte search finds the same names.
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), n);
  const std::string version = headerValue(text, "$ACADVER");
  const std::string codePage = headerValue(text, "$DWGCODEPAGE");
  std::string label;
  // Plain string order works because these names share one format: "AC1018" sorts before "AC1021"
  // at the fifth character. An empty version falls through to the code page.
  if (!version.empty() && version >= "AC1021") {
    label = "utf-8";
  } else {
    const std::string key = trimUpper(codePage);
    const auto known = codePageLabel(key);
    if (known && canDecode(*known)) {
      label = std::string(*known);
    } else {
      // A missing code page and an unusable one differ: no entry gives windows-1252, while a name
      // such as ANSI_9999 gives windows-1250.
      label = key.empty() ? "windows-1252" : "windows-1250";
    }
  }
  // Content can only move the choice towards UTF-8. A label that is already utf-8 is kept even if
  // the bytes do not fit it.
  if (label != "utf-8" && looksLikeUtf8(bytes.data(), bytes.size())) label = "utf-8";
  return label;
}

// Runs two passes, \U+ first and \M+ on its result, so a backslash produced by \U+005C can become
// the start of an \M+ escape. Malformed escapes are copied unchanged.
std::string decodeUnicodeEscapes(std::string_view text) {
  if (text.find("\\U+") == std::string_view::npos && text.find("\\u+") == std::string_view::npos &&
      text.find("\\M+") == std::string_view::npos) {
    return std::string(text);
  }
  // First the UTF-16 escapes; a high and a low surrogate escape in a row make one
  // character, a lone surrogate cannot be shown and becomes U+FFFD.
  std::string pass;
  pass.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'U' || text[i + 1] == 'u') &&
        i + 2 < text.size() && text[i + 2] == '+') {
      const int unit = hex4(text, i + 3);
      if (unit >= 0) {
        char32_t cp = static_cast<char32_t>(unit);
        // Seven characters make up one escape: the backslash, the letter, the plus sign and four
        // digits.
        std::size_t next = i + 7;
        if (unit >= 0xD800 && unit <= 0xDBFF && next + 2 < text.size() && text[next] == '\\' &&
            (text[next + 1] == 'U' || text[next + 1] == 'u') && text[next + 2] == '+') {
          const int low = hex4(text, next + 3);
          if (low >= 0xDC00 && low <= 0xDFFF) {
            // With D83D and DE00 this is 0x10000 + 0xF400 + 0x200, or U+1F600. If the second
            // escape is not a low surrogate it is not consumed, and the next turn decodes it by
            // itself.
            cp = 0x10000 + ((cp - 0xD800) << 10) + static_cast<char32_t>(low - 0xDC00);
            next += 7;
          }
        }
        appendUtf8(pass, cp);
        i = next;
        continue;
      }
    }
    pass += text[i++];
  }
  if (pass.find("\\M+") == std::string::npos) return pass;
  std::string out;
  out.reserve(pass.size());
  i = 0;
  while (i < pass.size()) {
    if (pass[i] == '\\' && i + 3 < pass.size() && pass[i + 1] == 'M' && pass[i + 2] == '+' &&
        pass[i + 3] >= '1' && pass[i + 3] <= '5') {
      const int v = hex4(pass, i + 4);
      if (v >= 0) {
        // The digit after the plus sign is checked but selects nothing. Values below 0x100 are
        // taken as code points, and larger ones have no mapping here.
        appendUtf8(out, v < 0x100 ? static_cast<char32_t>(v) : char32_t{0xFFFD});
        i += 8;
        continue;
      }
    }
    out += pass[i++];
  }
  return out;
}

// A caret followed by a space stands for the caret itself, and one at the end of the text or
// before any other character outside "@" to "_" is kept.
std::string decodeCaretCodes(std::string_view text) {
  if (text.find('^') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '^' || i + 1 >= text.size()) {
      out += c;
      continue;
    }
    const char next = text[i + 1];
    if (next == ' ') {
      out += '^';
      ++i;
    } else if (next >= '@' && next <= '_') {
      // The range 0x40 to 0x5F maps to the control characters 0 to 0x1F, so "^J" is 0x4A - 0x40 =
      // 10, a line feed.
      out += static_cast<char>(next - '@');
      ++i;
    } else {
      out += c;
    }
  }
  return out;
}

std::string decodePercentCodes(std::string_view text) {
  if (text.find("%%") == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  // Checks the bounds itself, so a code cut off by the end of the text is simply no match.
  auto digit = [&](std::size_t k) { return k < text.size() && text[k] >= '0' && text[k] <= '9'; };
  while (i < text.size()) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%' && i + 2 < text.size()) {
      if (digit(i + 2) && digit(i + 3) && digit(i + 4)) {
        // Three digits are read as a decimal code point, so "%%176" gives U+00B0. With fewer
        // digits the text stays as it is.
        const int v = (text[i + 2] - '0') * 100 + (text[i + 3] - '0') * 10 + (text[i + 4] - '0');
        appendUtf8(out, static_cast<char32_t>(v));
        i += 5;
        continue;
      }
      const char c = text[i + 2];
      switch (c) {
        case 'c':
        case 'C':
          out += "\u00D8";
          i += 3;
          continue;
        case 'd':
        case 'D':
          out += "\u00B0";
          i += 3;
          continue;
        case 'p':
        case 'P':
          out += "\u00B1";
          i += 3;
          continue;
        case '%':
          // Uses up all three signs, so the third cannot also begin a new code.
          out += '%';
          i += 3;
          continue;
        // These switch line styles on and off and carry no text, so they are dropped while the
        // text between them stays.
        case 'u':
        case 'U':
        case 'o':
        case 'O':
        case 'k':
        case 'K': i += 3; continue;
        default: break;
      }
    }
    // Copies one character only, so after an unknown code the scan resumes at its second percent
    // sign.
    out += text[i++];
  }
  return out;
}

}  // namespace tavrin::loader
