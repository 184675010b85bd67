#pragma once

// The host side of the LibreDWG WebAssembly module translated to C: a private
// in-memory file system behind Emscripten's system calls, the memory growth policy and
// cap, the clock and environment, and the process-wide run state (one run at a time,
// its deadline and the fuel hook).

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <expected>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "loader/dwg/module_limits.h"
#include "loader/load_error.h"
#include "wasm-rt.h"

namespace tavrin::loader::dwg {

constexpr std::uint64_t kPageSize = 65536;
// The wabt runtime keeps a memory's size in 32 bits, so the cap stays below 4 GiB.
constexpr std::uint64_t kMaxPages = 65535;
// Clock reads per conversion stay rare: one per million loop iterations or calls.
constexpr std::uint32_t kFuelPerCheck = 1'000'000;
constexpr std::size_t kMaxPathLength = 4096;
constexpr std::size_t kMaxOpenFiles = 64;
constexpr std::size_t kStatSize = 96;
constexpr std::string_view kReadErrorPrefix = "READ ERROR 0x";

// errno values of Emscripten's libc (the WASI numbering, not Linux's).
enum class Errno : std::uint32_t {
  badf = 8,
  exist = 20,
  fault = 21,
  inval = 28,
  isdir = 31,
  mfile = 33,
  nametoolong = 37,
  noent = 44,
  nomem = 48,
  nospc = 51,
  notdir = 54,
  notty = 59,
  spipe = 70,
};

// WASI calls (fd_*) answer with the errno itself ...
constexpr std::uint32_t wasiError(Errno e) {
  return static_cast<std::uint32_t>(e);
}
// ... the __syscall_* family with its negation.
constexpr std::uint32_t syscallError(Errno e) {
  return 0u - static_cast<std::uint32_t>(e);
}

// open() flags of Emscripten's libc.
constexpr std::uint32_t kAccessMode = 3;
constexpr std::uint32_t kWriteOnly = 1;
constexpr std::uint32_t kReadWrite = 2;
constexpr std::uint32_t kCreate = 0100;
constexpr std::uint32_t kExclusive = 0200;
constexpr std::uint32_t kTruncate = 01000;
constexpr std::uint32_t kAppend = 02000;
constexpr std::uint32_t kDirectory = 0200000;
constexpr std::uint32_t kAtEmptyPath = 0x1000;

constexpr std::uint32_t kModeFile = 0100000 | 0666;
constexpr std::uint32_t kModeDirectory = 0040000 | 0777;
constexpr std::uint32_t kModeCharDevice = 0020000 | 0620;

using FileData = std::shared_ptr<Bytes>;

// The module sees one directory, "/", which is also its working directory. The name of
// the file a path refers to: empty for the root itself, none for anything deeper.
inline std::optional<std::string> fileNameOf(std::string_view path) {
  while (true) {
    if (path.starts_with('/')) {
      path.remove_prefix(1);
    } else if (path.starts_with("./")) {
      path.remove_prefix(2);
    } else {
      break;
    }
  }
  if (path == "." || path == "..") return std::string();
  if (path.find('/') != std::string_view::npos) return std::nullopt;
  return std::string(path);
}

// Everything the wabt runtime and the fuel hook keep in globals belongs to the one run
// that holds this mutex, whichever module it runs.
std::mutex& wasmRuntimeMutex();
// Initialises the wabt runtime once per process; under the runtime mutex.
void prepareWasmRuntime();

// The time bound of the run about to start, and how it ended: the fuel hook traps once
// the deadline has passed or the load was cancelled.
void armDeadline(std::chrono::steady_clock::duration budget);
[[nodiscard]] bool runTimedOut();
[[nodiscard]] bool runCancelled();

// The host side of one run of the module: its open files, its captured output streams
// and what the run ran into. Lives on the stack of the conversion, under the runtime
// mutex. The modules' import functions forward here; none of them throws or traps, except
// that `abort` and `exit` end the run through a trap.
class WasmHost {
 public:
  enum class Stop : std::uint8_t { none, abort, exit };

  // `initialPages`: what the module declares to begin with, the least the cap can be.
  WasmHost(std::map<std::string, FileData, std::less<>>& files, const ModuleLimits& limits,
           std::uint64_t initialPages)
      : m_files(files), m_fileCap(limits.fileCap) {
    m_line.reserve(kMaxLine);
    const std::uint64_t capPages =
        std::clamp<std::uint64_t>(limits.memoryCap / kPageSize, initialPages, kMaxPages);
    m_maxPages = static_cast<std::uint32_t>(capPages);
  }

  wasm_rt_memory_t* memory = nullptr;

  [[nodiscard]] std::uint32_t maxPages() const { return m_maxPages; }
  [[nodiscard]] std::uint32_t readErrorFlags() const { return m_readErrorFlags; }
  [[nodiscard]] bool memoryCapHit() const { return m_memoryCapHit; }
  [[nodiscard]] bool fileCapHit() const { return m_fileCapHit; }
  [[nodiscard]] Stop stop() const { return m_stop; }
  [[nodiscard]] std::uint32_t exitCode() const { return m_exitCode; }

  void requestStop(Stop stop, std::uint32_t code) {
    m_stop = stop;
    m_exitCode = code;
  }

  std::uint32_t openat(std::uint32_t dirfd, std::uint32_t pathAddr, std::uint32_t flags) {
    const auto path = cString(pathAddr);
    if (!path) return syscallError(path.error());
    if (!path->starts_with('/') && static_cast<std::int32_t>(dirfd) != kAtCwd) {
      return syscallError(m_open.contains(dirfd) ? Errno::notdir : Errno::badf);
    }
    const auto name = fileNameOf(*path);
    if (!name) return syscallError(Errno::noent);
    if (name->empty()) return syscallError(Errno::isdir);
    if (m_open.size() >= kMaxOpenFiles) return syscallError(Errno::mfile);
    const bool writable =
        (flags & kAccessMode) == kWriteOnly || (flags & kAccessMode) == kReadWrite;
    auto it = m_files.find(*name);
    if (it == m_files.end()) {
      if ((flags & kCreate) == 0) return syscallError(Errno::noent);
      it = m_files.emplace(*name, std::make_shared<Bytes>()).first;
    } else {
      if ((flags & kCreate) != 0 && (flags & kExclusive) != 0) return syscallError(Errno::exist);
      if ((flags & kDirectory) != 0) return syscallError(Errno::notdir);
      if (writable && (flags & kTruncate) != 0) it->second->clear();
    }
    std::uint32_t fd = 3;
    while (m_open.contains(fd)) ++fd;
    m_open.emplace(fd, OpenFile{it->second, 0, flags, *name});
    return fd;
  }

  std::uint32_t close(std::uint32_t fd) {
    if (fd <= 2) return 0;
    return m_open.erase(fd) != 0 ? 0 : wasiError(Errno::badf);
  }

  std::uint32_t read(std::uint32_t fd, std::uint32_t iovs, std::uint32_t count,
                     std::uint32_t countAddr) {
    std::uint64_t total = 0;
    if (fd == 0) return storeU32(countAddr, 0) ? 0 : wasiError(Errno::fault);
    const auto it = m_open.find(fd);
    if (it == m_open.end()) return wasiError(Errno::badf);
    OpenFile& file = it->second;
    if ((file.flags & kAccessMode) == kWriteOnly) return wasiError(Errno::badf);
    for (std::uint32_t i = 0; i < count; ++i) {
      const auto iov = ioVector(iovs, i);
      if (!iov) return wasiError(Errno::fault);
      const auto [addr, len] = *iov;
      const std::uint64_t size = file.data->size();
      const std::uint64_t n =
          file.position < size ? std::min<std::uint64_t>(len, size - file.position) : 0;
      if (n > 0) std::memcpy(memory->data + addr, file.data->data() + file.position, n);
      file.position += n;
      total += n;
      if (n < len) break;
    }
    return storeU32(countAddr, static_cast<std::uint32_t>(total)) ? 0 : wasiError(Errno::fault);
  }

  std::uint32_t write(std::uint32_t fd, std::uint32_t iovs, std::uint32_t count,
                      std::uint32_t countAddr) {
    std::uint64_t total = 0;
    OpenFile* file = nullptr;
    if (fd == 0) return wasiError(Errno::badf);
    if (fd > 2) {
      const auto it = m_open.find(fd);
      if (it == m_open.end() || (it->second.flags & kAccessMode) == 0) {
        return wasiError(Errno::badf);
      }
      file = &it->second;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
      const auto iov = ioVector(iovs, i);
      if (!iov) return wasiError(Errno::fault);
      const auto [addr, len] = *iov;
      const std::string_view chunk(reinterpret_cast<const char*>(memory->data + addr), len);
      if (fd == 2) {
        scanStderr(chunk);
      } else if (file != nullptr) {
        const auto error = writeFile(*file, chunk);
        if (error) return wasiError(*error);
      }
      total += len;
    }
    return storeU32(countAddr, static_cast<std::uint32_t>(total)) ? 0 : wasiError(Errno::fault);
  }

  std::uint32_t seek(std::uint32_t fd, std::uint64_t offset, std::uint32_t whence,
                     std::uint32_t resultAddr) {
    if (fd <= 2) return wasiError(Errno::spipe);
    const auto it = m_open.find(fd);
    if (it == m_open.end()) return wasiError(Errno::badf);
    OpenFile& file = it->second;
    std::int64_t base = 0;
    if (whence == 1) {
      base = static_cast<std::int64_t>(file.position);
    } else if (whence == 2) {
      base = static_cast<std::int64_t>(file.data->size());
    } else if (whence != 0) {
      return wasiError(Errno::inval);
    }
    const auto delta = static_cast<std::int64_t>(offset);
    if ((delta < 0 && base + delta < 0) ||
        (delta > 0 && base > std::numeric_limits<std::int64_t>::max() - delta)) {
      return wasiError(Errno::inval);
    }
    file.position = static_cast<std::uint64_t>(base + delta);
    return storeU64(resultAddr, file.position) ? 0 : wasiError(Errno::fault);
  }

  std::uint32_t statPath(std::uint32_t pathAddr, std::uint32_t buf) {
    const auto path = cString(pathAddr);
    if (!path) return syscallError(path.error());
    const auto name = fileNameOf(*path);
    if (!name) return syscallError(Errno::noent);
    if (name->empty()) return writeStat(buf, kModeDirectory, 0, 1);
    const auto it = m_files.find(*name);
    if (it == m_files.end()) return syscallError(Errno::noent);
    return writeStat(buf, kModeFile, it->second->size(), inodeOf(*name));
  }

  std::uint32_t statFd(std::uint32_t fd, std::uint32_t buf) {
    if (fd <= 2) return writeStat(buf, kModeCharDevice, 0, 10 + fd);
    const auto it = m_open.find(fd);
    if (it == m_open.end()) return syscallError(Errno::badf);
    return writeStat(buf, kModeFile, it->second.data->size(), inodeOf(it->second.name));
  }

  std::uint32_t statAt(std::uint32_t dirfd, std::uint32_t pathAddr, std::uint32_t buf,
                       std::uint32_t flags) {
    const auto path = cString(pathAddr);
    if (!path) return syscallError(path.error());
    if (path->empty()) {
      return (flags & kAtEmptyPath) != 0 ? statFd(dirfd, buf) : syscallError(Errno::noent);
    }
    return statPath(pathAddr, buf);
  }

  std::uint32_t fcntl(std::uint32_t fd, std::uint32_t cmd, std::uint32_t varargs) {
    std::uint32_t flags = 2;  // fds 0 to 2 read as O_RDWR, as Emscripten's terminals do
    if (fd > 2) {
      const auto it = m_open.find(fd);
      if (it == m_open.end()) return syscallError(Errno::badf);
      flags = it->second.flags;
    }
    switch (cmd) {
      case 1:   // F_GETFD
      case 2:   // F_SETFD
      case 4:   // F_SETFL
      case 13:  // F_SETLK
      case 14:  // F_SETLKW
        return 0;
      case 3:  // F_GETFL
        return flags;
      case 12: {  // F_GETLK: nobody else holds a lock
        const auto lock = loadU32(varargs);
        if (!lock || !inBounds(*lock, 2)) return syscallError(Errno::fault);
        const std::uint16_t unlocked = 2;
        std::memcpy(memory->data + *lock, &unlocked, sizeof unlocked);
        return 0;
      }
      default: return syscallError(Errno::inval);
    }
  }

  std::uint32_t ioctl(std::uint32_t fd) {
    // No terminals: the streams are captured, which also makes stdout fully buffered.
    if (fd > 2 && !m_open.contains(fd)) return syscallError(Errno::badf);
    return syscallError(Errno::notty);
  }

  std::uint32_t resizeHeap(std::uint32_t requested) {
    // Emscripten's own policy: grow by a fifth (less on later tries) but not by much more
    // than asked, so that realloc-based growth copies rarely.
    const std::uint64_t oldSize = memory->size;
    const std::uint64_t cap = std::uint64_t{m_maxPages} * kPageSize;
    if (requested > cap) {
      m_memoryCapHit = true;
      return 0;
    }
    for (std::uint64_t cutDown = 1; cutDown <= 4; cutDown *= 2) {
      std::uint64_t wanted = oldSize + oldSize / (5 * cutDown);
      wanted = std::min<std::uint64_t>(wanted, std::uint64_t{requested} + (96u << 20));
      wanted = std::max<std::uint64_t>(wanted, requested);
      wanted = std::min(cap, (wanted + kPageSize - 1) / kPageSize * kPageSize);
      if (wanted <= oldSize) return 1;
      const auto delta = static_cast<std::uint32_t>((wanted - oldSize) / kPageSize);
      if (wasm_rt_grow_memory(memory, delta) != std::numeric_limits<std::uint32_t>::max()) {
        return 1;
      }
    }
    m_memoryCapHit = true;
    return 0;
  }

  std::uint32_t environSizesGet(std::uint32_t countAddr, std::uint32_t sizeAddr) {
    std::uint32_t size = 0;
    for (const auto entry : kEnvironment) size += static_cast<std::uint32_t>(entry.size() + 1);
    const bool ok = storeU32(countAddr, static_cast<std::uint32_t>(kEnvironment.size())) &&
                    storeU32(sizeAddr, size);
    return ok ? 0 : wasiError(Errno::fault);
  }

  std::uint32_t environGet(std::uint32_t pointersAddr, std::uint32_t bufferAddr) {
    std::uint32_t offset = 0;
    for (std::size_t i = 0; i < kEnvironment.size(); ++i) {
      const std::string_view entry = kEnvironment[i];
      const std::uint32_t at = bufferAddr + offset;
      if (!inBounds(at, entry.size() + 1) ||
          !storeU32(pointersAddr + static_cast<std::uint32_t>(i * 4), at)) {
        return wasiError(Errno::fault);
      }
      std::memcpy(memory->data + at, entry.data(), entry.size());
      memory->data[at + entry.size()] = 0;
      offset += static_cast<std::uint32_t>(entry.size() + 1);
    }
    return 0;
  }

  void gmtime(std::int64_t seconds, std::uint32_t tmAddr) {
    std::tm t{};
    const auto value = static_cast<std::time_t>(seconds);
    if (gmtime_r(&value, &t) == nullptr) t = std::tm{};
    storeTm(tmAddr, t, false);
  }

  std::int64_t mktime(std::uint32_t tmAddr) {
    if (!inBounds(tmAddr, 36)) return -1;
    std::tm t{};
    t.tm_sec = loadI32(tmAddr);
    t.tm_min = loadI32(tmAddr + 4);
    t.tm_hour = loadI32(tmAddr + 8);
    t.tm_mday = loadI32(tmAddr + 12);
    t.tm_mon = loadI32(tmAddr + 16);
    t.tm_year = loadI32(tmAddr + 20);
    t.tm_isdst = loadI32(tmAddr + 32);
    const std::time_t result = ::mktime(&t);
    storeTm(tmAddr, t, true);
    return static_cast<std::int64_t>(result);
  }

  void tzset(std::uint32_t timezoneAddr, std::uint32_t daylightAddr, std::uint32_t stdNameAddr,
             std::uint32_t dstNameAddr) {
    // As Emscripten does it: compare the local offsets of January and July of this year.
    const std::time_t now = std::time(nullptr);
    std::tm today{};
    localtime_r(&now, &today);
    std::tm winter{};
    winter.tm_year = today.tm_year;
    winter.tm_mday = 1;
    winter.tm_isdst = -1;
    std::tm summer = winter;
    summer.tm_mon = 6;
    const std::time_t winterTime = ::mktime(&winter);
    const std::time_t summerTime = ::mktime(&summer);
    localtime_r(&winterTime, &winter);
    localtime_r(&summerTime, &summer);
    const long winterWest = -winter.tm_gmtoff;
    const long summerWest = -summer.tm_gmtoff;
    const bool winterIsStandard = winterWest >= summerWest;
    storeU32(timezoneAddr, static_cast<std::uint32_t>(std::max(winterWest, summerWest)));
    storeU32(daylightAddr, winterWest != summerWest ? 1 : 0);
    storeName(stdNameAddr, winterIsStandard ? winter.tm_zone : summer.tm_zone);
    storeName(dstNameAddr, winterIsStandard ? summer.tm_zone : winter.tm_zone);
  }

 private:
  static constexpr std::int32_t kAtCwd = -100;
  // Enough for the one line that matters; longer lines are cut, never grown.
  static constexpr std::size_t kMaxLine = 64;
  // Emscripten's default environment.
  static constexpr std::array<std::string_view, 7> kEnvironment = {
      "USER=web_user",       "LOGNAME=web_user", "PATH=/",           "PWD=/",
      "HOME=/home/web_user", "LANG=C.UTF-8",     "_=./this.program",
  };

  struct OpenFile {
    FileData data;  // shared, so a file removed while open stays readable
    std::uint64_t position = 0;
    std::uint32_t flags = 0;
    std::string name;
  };

  [[nodiscard]] bool inBounds(std::uint64_t addr, std::uint64_t len) const {
    return addr <= memory->size && len <= memory->size - addr;
  }

  std::optional<std::uint32_t> loadU32(std::uint32_t addr) const {
    if (!inBounds(addr, 4)) return std::nullopt;
    std::uint32_t value = 0;
    std::memcpy(&value, memory->data + addr, 4);
    return value;
  }

  // Only after a range check of the whole record.
  [[nodiscard]] std::int32_t loadI32(std::uint32_t addr) const {
    std::int32_t value = 0;
    std::memcpy(&value, memory->data + addr, 4);
    return value;
  }

  bool storeU32(std::uint32_t addr, std::uint32_t value) {
    if (!inBounds(addr, 4)) return false;
    std::memcpy(memory->data + addr, &value, 4);
    return true;
  }

  bool storeU64(std::uint32_t addr, std::uint64_t value) {
    if (!inBounds(addr, 8)) return false;
    std::memcpy(memory->data + addr, &value, 8);
    return true;
  }

  void storeTm(std::uint32_t addr, const std::tm& t, bool withDst) {
    const std::array<int, 9> fields = {t.tm_sec,  t.tm_min,  t.tm_hour, t.tm_mday, t.tm_mon,
                                       t.tm_year, t.tm_wday, t.tm_yday, t.tm_isdst};
    const std::size_t count = withDst ? 9 : 8;
    if (!inBounds(addr, count * 4)) return;
    for (std::size_t i = 0; i < count; ++i) {
      const auto value = static_cast<std::int32_t>(fields[i]);
      std::memcpy(memory->data + addr + i * 4, &value, 4);
    }
  }

  void storeName(std::uint32_t addr, const char* name) {
    const std::string_view text = name != nullptr ? name : "";
    const std::size_t n = std::min<std::size_t>(text.size(), 16);
    if (!inBounds(addr, n + 1)) return;
    std::memcpy(memory->data + addr, text.data(), n);
    memory->data[addr + n] = 0;
  }

  std::expected<std::string, Errno> cString(std::uint32_t addr) const {
    if (addr >= memory->size) return std::unexpected(Errno::fault);
    const std::size_t available = std::min<std::size_t>(memory->size - addr, kMaxPathLength + 1);
    const auto* begin = reinterpret_cast<const char*>(memory->data + addr);
    const void* end = std::memchr(begin, 0, available);
    if (end == nullptr) {
      return std::unexpected(available > kMaxPathLength ? Errno::nametoolong : Errno::fault);
    }
    return std::string(begin, static_cast<const char*>(end));
  }

  // The iovec `index` of an array at `iovs` ({u32 buffer, u32 length} each), checked to
  // lie inside the memory with its buffer.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> ioVector(std::uint32_t iovs,
                                                                  std::uint32_t index) const {
    const std::uint64_t at = std::uint64_t{iovs} + std::uint64_t{index} * 8;
    if (!inBounds(at, 8)) return std::nullopt;
    std::uint32_t addr = 0;
    std::uint32_t len = 0;
    std::memcpy(&addr, memory->data + at, 4);
    std::memcpy(&len, memory->data + at + 4, 4);
    if (!inBounds(addr, len)) return std::nullopt;
    return std::pair{addr, len};
  }

  std::optional<Errno> writeFile(OpenFile& file, std::string_view chunk) {
    Bytes& data = *file.data;
    if ((file.flags & kAppend) != 0) file.position = data.size();
    const std::uint64_t end = file.position + chunk.size();
    if (end > m_fileCap) {
      m_fileCapHit = true;
      return Errno::nospc;
    }
    try {
      if (end > data.size()) data.resize(end);
    } catch (const std::bad_alloc&) {
      m_fileCapHit = true;
      return Errno::nomem;
    }
    std::memcpy(data.data() + file.position, chunk.data(), chunk.size());
    file.position = end;
    return std::nullopt;
  }

  // LibreDWG reports its read result only as a stderr line "READ ERROR 0x…"; everything
  // else it prints there is diagnostics nobody reads.
  void scanStderr(std::string_view chunk) {
    for (const char c : chunk) {
      if (c != '\n') {
        if (m_line.size() < kMaxLine) m_line.push_back(c);
        continue;
      }
      if (m_line.starts_with(kReadErrorPrefix)) {
        const char* first = m_line.data() + kReadErrorPrefix.size();
        std::uint32_t flags = 0;
        const auto [ptr, ec] = std::from_chars(first, m_line.data() + m_line.size(), flags, 16);
        if (ec == std::errc() && ptr != first) m_readErrorFlags = flags;
      }
      m_line.clear();
    }
  }

  std::uint32_t writeStat(std::uint32_t buf, std::uint32_t mode, std::uint64_t size,
                          std::uint64_t inode) {
    if (!inBounds(buf, kStatSize)) return syscallError(Errno::fault);
    std::uint8_t* out = memory->data + buf;
    std::memset(out, 0, kStatSize);
    const auto put32 = [out](std::size_t at, std::uint32_t v) { std::memcpy(out + at, &v, 4); };
    const auto put64 = [out](std::size_t at, std::uint64_t v) { std::memcpy(out + at, &v, 8); };
    put32(0, 1);  // st_dev
    put32(4, mode);
    put32(8, 1);  // st_nlink
    put64(24, size);
    put32(32, 4096);  // st_blksize
    put32(36, static_cast<std::uint32_t>((size + 511) / 512));
    put64(88, inode);
    return 0;
  }

  std::uint64_t inodeOf(std::string_view name) const {
    // Stable for the life of the file system, which is all a caller may rely on.
    const auto it = m_files.find(name);
    return it == m_files.end() ? 2
                               : 2 + static_cast<std::uint64_t>(std::distance(m_files.begin(), it));
  }

  std::map<std::string, FileData, std::less<>>& m_files;
  std::map<std::uint32_t, OpenFile> m_open;
  std::uint64_t m_fileCap;
  std::uint32_t m_maxPages = 0;
  std::string m_line;
  std::uint32_t m_readErrorFlags = 0;
  bool m_memoryCapHit = false;
  bool m_fileCapHit = false;
  Stop m_stop = Stop::none;
  std::uint32_t m_exitCode = 0;
};

}  // namespace tavrin::loader::dwg
