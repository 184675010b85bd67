#include "loader/tag_reader.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "loader/cancellation.h"
#include "loader/detail/byte_scan.h"
#include "loader/detail/stop_and_join.h"
#include "loader/huge_page_advice.h"
#include "loader/text_decoding.h"
#include "loader/thread_count.h"

namespace tavrin::loader {

namespace {

// Offsets and lengths of values are 32-bit to keep a tag at 12 bytes; larger inputs are
// refused rather than silently wrapped.
constexpr std::size_t kMaxBuffer = 0xFFFF'FFF0u;

std::size_t utf8SpaceAt(const std::uint8_t* s, std::size_t i, std::size_t n) noexcept {
  const std::uint8_t b = s[i];
  if (b == ' ' || (b >= 0x09 && b <= 0x0D)) return 1;
  if (b < 0xC2) return 0;
  if (b == 0xC2) return (i + 1 < n && s[i + 1] == 0xA0) ? 2 : 0;
  if (i + 2 >= n) return 0;
  const std::uint8_t b1 = s[i + 1];
  const std::uint8_t b2 = s[i + 2];
  if (b == 0xE1) return (b1 == 0x9A && b2 == 0x80) ? 3 : 0;
  if (b == 0xE2) {
    if (b1 == 0x80 && ((b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF)) {
      return 3;
    }
    return (b1 == 0x81 && b2 == 0x9F) ? 3 : 0;
  }
  if (b == 0xE3) return (b1 == 0x80 && b2 == 0x80) ? 3 : 0;
  if (b == 0xEF) return (b1 == 0xBB && b2 == 0xBF) ? 3 : 0;
  return 0;
}

// Length of the white-space character that ends at `end` (exclusive), or 0.
std::size_t utf8SpaceBefore(const std::uint8_t* s, std::size_t begin, std::size_t end) noexcept {
  const std::uint8_t b = s[end - 1];
  if (b == ' ' || (b >= 0x09 && b <= 0x0D)) return 1;
  if (b < 0x80) return 0;
  if (end - begin >= 2 && utf8SpaceAt(s, end - 2, end) == 2) return 2;
  if (end - begin >= 3 && utf8SpaceAt(s, end - 3, end) == 3) return 3;
  return 0;
}

// Trims Unicode white space (as JavaScript's trim does: ASCII space and controls, no-break
// space, the byte-order mark and the Zs separators) off both ends of [b, e).
void trim(const std::uint8_t* s, std::size_t& b, std::size_t& e) noexcept {
  while (b < e) {
    const std::size_t k = utf8SpaceAt(s, b, e);
    if (!k) break;
    b += k;
  }
  while (e > b) {
    const std::size_t k = utf8SpaceBefore(s, b, e);
    if (!k) break;
    e -= k;
  }
}

bool keepsValueAsIs(std::int32_t code) noexcept {
  return code == 1 || code == 3 || (code >= 300 && code <= 309) || code == 1000;
}

// Group code of a line: optional sign and leading decimal digits; false when there is no
// digit. Out-of-range codes clamp; no real file has them.
bool parseCode(const std::uint8_t* s, std::size_t b, std::size_t e, std::int32_t& code) noexcept {
  bool negative = false;
  if (b < e && (s[b] == '+' || s[b] == '-')) {
    negative = s[b] == '-';
    ++b;
  }
  if (b >= e || s[b] < '0' || s[b] > '9') return false;
  std::int64_t v = 0;
  while (b < e && s[b] >= '0' && s[b] <= '9') {
    if (v < 0x7FFF'FFFF) v = v * 10 + (s[b] - '0');
    ++b;
  }
  if (v > 0x7FFF'FFFF) v = 0x7FFF'FFFF;
  code = static_cast<std::int32_t>(negative ? -v : v);
  return true;
}

std::size_t afterLineBreak(const std::uint8_t* s, std::size_t e, std::size_t n) noexcept {
  return (s[e] == '\r' && e + 1 < n && s[e + 1] == '\n') ? e + 2 : e + 1;
}

// Stores a value that stands in the text at [b, e) (already trimmed) and answers it as stored.
std::string_view pushValue(TagList& out, const std::uint8_t* s, std::int32_t code, std::size_t b,
                           std::size_t e) {
  const char* p = reinterpret_cast<const char*>(s) + b;
  const std::string_view v(p, e - b);
  if (std::memchr(p, '\\', v.size()) != nullptr) {
    std::string decoded = decodeUnicodeEscapes(v);
    if (decoded != v) {
      out.pushExtra(code, decoded);
      return std::string_view(out.extra).substr(out.extra.size() - decoded.size());
    }
  }
  out.pushText(code, b, e - b);
  return v;
}

// Trims (unless the code keeps its value as it stands), replaces escapes and stores a value
// that had to be decoded first.
std::string_view pushDecodedValue(TagList& out, std::int32_t code, std::string_view decoded) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(decoded.data());
  std::size_t b = 0;
  std::size_t e = decoded.size();
  if (!keepsValueAsIs(code)) trim(s, b, e);
  const std::string_view v = decoded.substr(b, e - b);
  const std::size_t before = out.extra.size();
  if (v.find('\\') != std::string_view::npos) {
    out.pushExtra(code, decodeUnicodeEscapes(v));
  } else {
    out.pushExtra(code, v);
  }
  return std::string_view(out.extra).substr(before);
}

// How a stretch of text stopped being read.
enum class Stop : std::uint8_t {
  Limit,      // the next code line starts in the next stretch
  End,        // the drawing ended: EOF, or the end of the file
  BadCode,    // a code line without a code; the tag it would have been is not stored
  TooLarge,   // the rewritten values outgrew the 32-bit offsets
  Cancelled,  // a stop was asked for
};

struct StretchEnd {
  Stop stop = Stop::Limit;
  // Start of the line after the last pair read: where the next code line is.
  std::size_t next = 0;
};

// Called every few hundred kilobytes with the bytes read since the previous call; false
// stops the stretch with Stop::Cancelled.
using Tick = std::function<bool(std::size_t bytes)>;

constexpr std::size_t kTickBytes = 256 << 10;

// Reads tags of a decoded text, pairs of lines from a code line at `line`, until the next
// code line would start at or after `limit` (a pair may run past it: its value is read
// whole), or the drawing ends. Values stay in the text where they can (`out.text` is not
// touched: offsets refer to `s`).
StretchEnd readStretch(const std::uint8_t* s, std::size_t n,
                       const detail::SingleByteDecoder* singleByte, std::size_t line,
                       std::size_t limit, TagList& out, const Tick& tick,
                       std::size_t tickBytes = kTickBytes) {
  std::string scratch;
  std::size_t ticked = line;
  std::size_t nextTick = line + tickBytes;
  while (true) {
    if (limit < n && line >= limit) {
      tick(line - ticked);
      return {Stop::Limit, line};
    }
    if (line >= nextTick) {
      if (!tick(line - ticked)) return {Stop::Cancelled, line};
      ticked = line;
      nextTick = line + tickBytes;
    }
    bool codeHigh = false;
    bool valueHigh = false;
    const std::size_t codeEnd = detail::findLineEndNoting(s, line, n, codeHigh);
    if (codeEnd == n) break;  // an odd last line has no value: ignored
    const std::size_t valueBegin = afterLineBreak(s, codeEnd, n);
    const std::size_t valueEnd = detail::findLineEndNoting(s, valueBegin, n, valueHigh);
    const bool valueIsLast = valueEnd == n;

    std::size_t cb = line;
    std::size_t ce = codeEnd;
    const std::uint8_t* cs = s;
    if (singleByte && codeHigh) {
      // A code line with non-ASCII bytes is never a valid code, but its white space must
      // be judged on the decoded text (a no-break space is white space).
      scratch.clear();
      singleByte->append(scratch, s + line, codeEnd - line);
      cs = reinterpret_cast<const std::uint8_t*>(scratch.data());
      cb = 0;
      ce = scratch.size();
    }
    trim(cs, cb, ce);
    if (cb == ce && valueIsLast) break;
    std::int32_t code = 0;
    if (!parseCode(cs, cb, ce, code)) return {Stop::BadCode, line};
    std::string_view value;
    if (singleByte && valueHigh) {
      scratch.clear();
      singleByte->append(scratch, s + valueBegin, valueEnd - valueBegin);
      value = pushDecodedValue(out, code, scratch);
    } else {
      std::size_t vb = valueBegin;
      std::size_t ve = valueEnd;
      if (!keepsValueAsIs(code)) trim(s, vb, ve);
      value = pushValue(out, s, code, vb, ve);
    }
    if (out.extra.size() > kMaxBuffer) return {Stop::TooLarge, line};
    // The drawing ends at EOF. DOS-era programs append a 0x1A end-of-file byte, editors
    // append blank lines, and some writers pad with junk; none of it is read, so none of it
    // can make a complete drawing unreadable.
    if (code == 0 && value == "EOF") break;

    if (valueIsLast) break;
    line = afterLineBreak(s, valueEnd, n);
  }
  tick(n - ticked);
  return {Stop::End, n};
}

// Start of the first line that begins after `i` (a line break at `i` included), or `n`.
std::size_t nextLineStart(const std::uint8_t* s, std::size_t i, std::size_t n) noexcept {
  if (i > 0 && s[i - 1] == '\r' && i < n && s[i] == '\n') ++i;  // inside a CR LF pair
  const std::size_t end = detail::findLineEnd(s, i, n);
  return end == n ? n : afterLineBreak(s, end, n);
}

// Where the code lines of a stretch starting at the line `begin` most likely start: at
// `begin`, or one line on. A code line of a well-formed file is a bare integer, so the first
// line that is not one is a value, and the line before it a code. Only a guess: the stretch
// read from it is checked against the stretch before and read again when it was wrong.
std::size_t guessCodeLine(const std::uint8_t* s, std::size_t begin, std::size_t limit,
                          std::size_t n) noexcept {
  std::size_t line = begin;
  for (int i = 0; i < 512 && line < limit; ++i) {
    const std::size_t e0 = detail::findLineEnd(s, line, n);
    std::size_t b = line;
    std::size_t e = e0;
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    if (b < e && (s[b] == '-' || s[b] == '+')) ++b;
    bool integer = b < e;
    for (std::size_t k = b; integer && k < e; ++k) integer = s[k] >= '0' && s[k] <= '9';
    if (!integer) return (i % 2 == 1) ? begin : nextLineStart(s, begin, n);
    if (e0 == n) break;
    line = afterLineBreak(s, e0, n);
  }
  return begin;
}

// Appends the tags of a list read separately after those of `into`.
void appendTags(TagList& into, const TagList& from) {
  const auto extraBase = static_cast<std::uint32_t>(into.extra.size());
  into.codes.insert(into.codes.end(), from.codes.begin(), from.codes.end());
  const std::size_t first = into.refs.size();
  into.refs.insert(into.refs.end(), from.refs.begin(), from.refs.end());
  if (!from.extra.empty()) {
    for (std::size_t i = first; i < into.refs.size(); ++i) {
      if (into.refs[i].length & TagList::kExtraBit) into.refs[i].offset += extraBase;
    }
    into.extra.append(from.extra);
  }
}

void reserveTags(TagList& tags, std::size_t count) {
  tags.codes.reserve(count);
  tags.refs.reserve(count);
  adviseHugePages(tags.codes.data(), tags.codes.capacity() * sizeof(std::int32_t));
  adviseHugePages(tags.refs.data(), tags.refs.capacity() * sizeof(TagList::ValueRef));
}

// A stretch read ahead by a helper thread, from a guessed code line.
struct Stretch {
  std::size_t begin = 0;
  std::size_t limit = 0;
  std::size_t from = 0;
  bool read = false;
  TagList tags;
  StretchEnd end;
};

unsigned threadsFor(const ReadOptions& options, std::size_t stretches) {
  return static_cast<unsigned>(std::min<std::size_t>(readThreads(options), stretches));
}

LoadResult<TagList> readText(Bytes bytes, const FractionCallback& progress,
                             const ReadOptions& options) {
  const std::string label = detectEncoding(bytes);
  std::size_t base = 0;
  if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) base = 3;
  if (bytes.size() > kMaxBuffer) return loadFailure(LoadErrorCode::tooLarge);

  TagList tags;
  // Single-byte code pages are decoded value by value, and only where a value is not ASCII:
  // drawings are mostly numbers, so the file's own bytes serve as the text buffer and no
  // decoded copy of the whole file is made.
  const detail::SingleByteDecoder* singleByte =
      label == "utf-8" ? nullptr : detail::SingleByteDecoder::forLabel(label);
  const std::string_view rest(reinterpret_cast<const char*>(bytes.data()) + base,
                              bytes.size() - base);
  if (singleByte || (label == "utf-8" && isValidUtf8(rest))) {
    tags.text = std::move(bytes);
  } else {
    Bytes decoded;
    if (!detail::decodeInto(decoded, bytes.data() + base, bytes.size() - base, label) &&
        !detail::decodeInto(decoded, bytes.data() + base, bytes.size() - base, "windows-1252")) {
      return loadFailure(LoadErrorCode::internal, "dekodér textu " + label + " není k dispozici");
    }
    Bytes().swap(bytes);  // the raw bytes are no longer needed; free them before tagging
    tags.text = std::move(decoded);
    base = 0;
    if (tags.text.size() > kMaxBuffer) return loadFailure(LoadErrorCode::tooLarge);
  }

  const std::uint8_t* s = tags.text.data();
  const std::size_t n = tags.text.size();
  const std::size_t span = n - base;
  // Tags average 7 to 17 bytes. Reserving for the short end costs address space only: pages
  // that are never written are never made resident.
  reserveTags(tags, span / 6 + 16);

  // Stretches of about `chunkBytes`, each starting at a line.
  std::vector<Stretch> stretches;
  const std::size_t chunk = std::max<std::size_t>(1, options.chunkBytes);
  for (std::size_t at = base; at < n;) {
    Stretch st;
    st.begin = at;
    at = at + chunk >= n ? n : nextLineStart(s, at + chunk, n);
    st.limit = at;
    stretches.push_back(std::move(st));
  }
  if (stretches.empty()) stretches.push_back({base, n, base, false, {}, {}});
  const unsigned threads = threadsFor(options, stretches.size());

  // Progress counts the bytes read by every thread; only the calling thread reports it (a
  // report may throw to abandon the read), so the fractions it sees only grow.
  std::atomic<std::size_t> done{0};
  std::atomic<bool> stop{false};
  const std::size_t reportStep = span / 50 > 0 ? span / 50 : 1;
  std::size_t nextReport = reportStep;
  const std::size_t callerTickBytes = std::min(kTickBytes, reportStep);
  const Tick callerTick = [&](std::size_t bytesRead) {
    const std::size_t total = done.fetch_add(bytesRead, std::memory_order_relaxed) + bytesRead;
    if (progress && total >= nextReport && total < span) {
      progress(static_cast<double>(total) / static_cast<double>(span));
      while (nextReport <= total) nextReport += reportStep;
    }
    return !cancelRequested();
  };

  // The calling thread reads stretches in file order straight into the list, where each
  // starts exactly where the one before ended; helpers read stretches from the back into
  // lists of their own, from a guessed code line, to be checked and appended afterwards.
  std::mutex claims;
  std::size_t front = 0;
  std::size_t back = stretches.size();
  std::exception_ptr helperFailure;
  std::vector<std::jthread> helpers;
  const std::atomic<bool>* cancelFlag = currentCancelFlag();
  auto helperLoop = [&] {
    const CancelScope scope(cancelFlag);
    const Tick tick = [&](std::size_t bytesRead) {
      done.fetch_add(bytesRead, std::memory_order_relaxed);
      return !stop.load(std::memory_order_relaxed) && !cancelRequested();
    };
    try {
      while (true) {
        Stretch* st = nullptr;
        {
          const std::lock_guard lock(claims);
          if (front >= back || stop.load(std::memory_order_relaxed)) return;
          st = &stretches[--back];
        }
        st->from = guessCodeLine(s, st->begin, st->limit, n);
        reserveTags(st->tags, (st->limit - st->begin) / 6 + 16);
        st->end = readStretch(s, n, singleByte, st->from, st->limit, st->tags, tick);
        st->read = true;
      }
    } catch (...) {
      const std::lock_guard lock(claims);
      if (!helperFailure) helperFailure = std::current_exception();
      stop.store(true, std::memory_order_relaxed);
    }
  };
  const detail::StopAndJoin joiner(stop, helpers);
  for (unsigned i = 1; i < threads; ++i) helpers.emplace_back(helperLoop);

  std::size_t line = base;
  StretchEnd end{Stop::Limit, base};
  while (end.stop == Stop::Limit) {
    std::size_t index = 0;
    {
      const std::lock_guard lock(claims);
      if (front >= back) break;
      index = front++;
    }
    end = readStretch(s, n, singleByte, line, stretches[index].limit, tags, callerTick,
                      callerTickBytes);
    line = end.next;
  }
  stop.store(end.stop != Stop::Limit, std::memory_order_relaxed);
  helpers.clear();  // joins
  if (helperFailure) std::rethrow_exception(helperFailure);

  // The helpers' stretches, in file order: appended where the guess was right, read again
  // from the right line where it was not.
  for (std::size_t i = back; i < stretches.size() && end.stop == Stop::Limit; ++i) {
    Stretch& st = stretches[i];
    if (st.read && st.from == line && st.end.stop != Stop::Cancelled) {
      appendTags(tags, st.tags);
      end = st.end;
      if (tags.extra.size() > kMaxBuffer) end.stop = Stop::TooLarge;
    } else {
      end = readStretch(s, n, singleByte, line, st.limit, tags, callerTick, callerTickBytes);
    }
    line = end.next;
    st.tags = TagList{};
  }

  switch (end.stop) {
    case Stop::Limit:
    case Stop::End: break;
    case Stop::BadCode:
      if (tags.empty()) return loadFailure(LoadErrorCode::unknownFormat);
      return loadFailure(LoadErrorCode::corrupted,
                         "neplatný skupinový kód na řádku " + std::to_string(2 * tags.size() + 1));
    case Stop::TooLarge: return loadFailure(LoadErrorCode::tooLarge);
    case Stop::Cancelled: return loadFailure(LoadErrorCode::internal);
  }
  if (tags.empty()) return loadFailure(LoadErrorCode::unknownFormat);
  if (progress) progress(1.0);
  return tags;
}

enum class BinKind : std::uint8_t { String, Double, Int16, Int32, Int64, Bool, Chunk };

BinKind binaryKind(std::int32_t c) noexcept {
  if (c >= 0 && c <= 9) return BinKind::String;
  if (c >= 10 && c <= 59) return BinKind::Double;
  if (c >= 60 && c <= 79) return BinKind::Int16;
  if (c >= 90 && c <= 99) return BinKind::Int32;
  if (c == 100 || c == 101 || c == 102 || c == 105) return BinKind::String;
  if (c >= 110 && c <= 149) return BinKind::Double;
  if (c >= 160 && c <= 169) return BinKind::Int64;
  if (c >= 170 && c <= 179) return BinKind::Int16;
  if (c >= 210 && c <= 239) return BinKind::Double;
  if (c >= 270 && c <= 289) return BinKind::Int16;
  if (c >= 290 && c <= 299) return BinKind::Bool;
  if (c >= 310 && c <= 319) return BinKind::Chunk;
  if (c >= 370 && c <= 389) return BinKind::Int16;
  if (c >= 400 && c <= 409) return BinKind::Int16;
  if (c >= 420 && c <= 429) return BinKind::Int32;
  if (c >= 440 && c <= 459) return BinKind::Int32;
  if (c >= 460 && c <= 469) return BinKind::Double;
  if (c == 1004) return BinKind::Chunk;
  if (c >= 1010 && c <= 1059) return BinKind::Double;
  if (c >= 1060 && c <= 1070) return BinKind::Int16;
  if (c == 1071) return BinKind::Int32;
  return BinKind::String;
}

template <typename T>
T readLe(const std::uint8_t* p) noexcept {
  using U = std::conditional_t<sizeof(T) == 8, std::uint64_t,
                               std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint16_t>>;
  U u = 0;
  for (std::size_t i = sizeof(T); i-- > 0;) {
    u = static_cast<U>((u << 8) | p[i]);
  }
  return std::bit_cast<T>(u);
}

LoadResult<TagList> readBinary(Bytes bytes) {
  if (bytes.size() > kMaxBuffer) return loadFailure(LoadErrorCode::tooLarge);
  TagList tags;
  tags.text = std::move(bytes);
  const std::uint8_t* s = tags.text.data();
  const std::size_t n = tags.text.size();
  std::size_t p = kBinaryDxfSentinel.size();
  const bool wideCodes = p + 1 < n && s[p] == 0 && s[p + 1] == 0;
  // Binary tags average about 9 bytes; see the text reader on why over-reserving is cheap.
  tags.codes.reserve(n / 5 + 16);
  tags.refs.reserve(n / 5 + 16);
  tags.extra.reserve(n);
  char num[40];

  auto pushNumber = [&](std::int32_t code, const char* b, const char* e) {
    tags.pushExtra(code, std::string_view(b, static_cast<std::size_t>(e - b)));
  };

  while (p < n) {
    std::int32_t code = 0;
    if (wideCodes) {
      if (p + 2 > n) break;
      code = readLe<std::int16_t>(s + p);
      p += 2;
    } else {
      code = s[p++];
      if (code == 255) {
        if (p + 2 > n) break;
        code = readLe<std::int16_t>(s + p);
        p += 2;
      }
    }
    bool complete = true;
    switch (binaryKind(code)) {
      case BinKind::String: {
        const void* zero = std::memchr(s + p, 0, n - p);
        const std::size_t end =
            zero ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - s) : n;
        const std::string_view raw(reinterpret_cast<const char*>(s + p), end - p);
        std::string decoded;
        bool rewritten = false;
        if (!isValidUtf8(raw)) {
          decoded = decodeToUtf8(s + p, end - p, "windows-1250").value_or(std::string());
          rewritten = true;
        }
        const std::string_view current = rewritten ? std::string_view(decoded) : raw;
        if (current.find('\\') != std::string_view::npos) {
          std::string escaped = decodeUnicodeEscapes(current);
          if (escaped != current) {
            decoded = std::move(escaped);
            rewritten = true;
          }
        }
        if (rewritten) {
          tags.pushExtra(code, decoded);
        } else {
          tags.pushText(code, p, end - p);
        }
        p = zero ? end + 1 : n;
        break;
      }
      case BinKind::Double: {
        if (p + 8 > n) {
          complete = false;
          break;
        }
        const double v = readLe<double>(s + p);
        p += 8;
        auto r = std::to_chars(num, num + sizeof num, v);
        pushNumber(code, num, r.ptr);
        break;
      }
      case BinKind::Int16: {
        if (p + 2 > n) {
          complete = false;
          break;
        }
        auto r = std::to_chars(num, num + sizeof num, readLe<std::int16_t>(s + p));
        p += 2;
        pushNumber(code, num, r.ptr);
        break;
      }
      case BinKind::Int32: {
        if (p + 4 > n) {
          complete = false;
          break;
        }
        auto r = std::to_chars(num, num + sizeof num, readLe<std::int32_t>(s + p));
        p += 4;
        pushNumber(code, num, r.ptr);
        break;
      }
      case BinKind::Int64: {
        if (p + 8 > n) {
          complete = false;
          break;
        }
        auto r = std::to_chars(num, num + sizeof num, readLe<std::int64_t>(s + p));
        p += 8;
        pushNumber(code, num, r.ptr);
        break;
      }
      case BinKind::Bool: {
        if (p + 1 > n) {
          complete = false;
          break;
        }
        auto r = std::to_chars(num, num + sizeof num, static_cast<int>(s[p]));
        p += 1;
        pushNumber(code, num, r.ptr);
        break;
      }
      case BinKind::Chunk: {
        if (p + 1 > n) {
          complete = false;
          break;
        }
        const std::size_t len = s[p];
        if (p + 1 + len > n) {
          complete = false;
          break;
        }
        static constexpr char kHex[] = "0123456789abcdef";
        std::string hex(len * 2, '0');
        for (std::size_t i = 0; i < len; ++i) {
          hex[2 * i] = kHex[s[p + 1 + i] >> 4];
          hex[2 * i + 1] = kHex[s[p + 1 + i] & 0xF];
        }
        p += 1 + len;
        tags.pushExtra(code, hex);
        break;
      }
    }
    if (!complete) break;
    if (tags.extra.size() > kMaxBuffer) return loadFailure(LoadErrorCode::tooLarge);
    // Binary files report no progress, so cancellation is polled here instead.
    if ((tags.size() & 0xFFFF) == 0 && cancelRequested())
      return loadFailure(LoadErrorCode::internal);
    if (code == 0 && tags.value(tags.size() - 1) == "EOF") break;
  }
  if (tags.empty()) return loadFailure(LoadErrorCode::corrupted, "binární DXF nelze přečíst");
  return tags;
}

}  // namespace

bool isBinaryDxf(const Bytes& bytes) noexcept {
  return bytes.size() >= kBinaryDxfSentinel.size() &&
         std::memcmp(bytes.data(), kBinaryDxfSentinel.data(), kBinaryDxfSentinel.size()) == 0;
}

unsigned readThreads(const ReadOptions& options) noexcept {
  if (options.threads > 0) return options.threads;
  return automaticThreads();
}

LoadResult<TagList> readTags(Bytes bytes, const FractionCallback& progress,
                             const ReadOptions& options) {
  if (bytes.empty()) return loadFailure(LoadErrorCode::emptyFile);
  if (isBinaryDxf(bytes)) return readBinary(std::move(bytes));
  return readText(std::move(bytes), progress, options);
}

}  // namespace tavrin::loader
