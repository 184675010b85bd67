#include "loader/dwg/dwg_module.h"

#include "loader/cancellation.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <ctime>
#include <limits>
#include <map>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "libredwg.h"
#include "wasm-rt-impl.h"
#include "wasm_fuel.h"

static_assert(std::endian::native == std::endian::little,
              "the module's linear memory is little-endian and is accessed in place");

namespace tavrin::loader::dwg {
class WasmHost;
}

// wasm2c calls the module's import namespace "a" (the package minifies it) and passes
// this object to every import unchanged; it is the way back to the host of the run.
struct Z_a_instance_t {
  tavrin::loader::dwg::WasmHost* host;
};

namespace tavrin::loader::dwg {

namespace {

constexpr std::uint64_t kPageSize = 65536;
// The module declares 256 pages (16 MiB) to begin with; the wabt runtime keeps the size
// in 32 bits, so the cap stays below 4 GiB.
constexpr std::uint64_t kInitialPages = 256;
constexpr std::uint64_t kMaxPages = 65535;
// Clock reads per conversion stay rare: one per million loop iterations or calls.
constexpr std::uint32_t kFuelPerCheck = 1'000'000;
constexpr std::size_t kMaxPathLength = 4096;
constexpr std::size_t kMaxOpenFiles = 64;
constexpr std::size_t kStatSize = 96;
constexpr std::string_view kReadErrorPrefix = "READ ERROR 0x";
// The files the module's `dwg2dxf` export reads and writes, as names under "/".
constexpr std::string_view kModuleInput = "a.dwg";
constexpr std::string_view kModuleOutput = "a.dxf";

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
std::optional<std::string> fileNameOf(std::string_view path) {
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
// that holds this mutex.
std::mutex& runtimeMutex() {
  static std::mutex mutex;
  return mutex;
}
bool g_runtimeReady = false;
std::chrono::steady_clock::time_point g_deadline;
bool g_timedOut = false;
bool g_cancelled = false;

void prepareRuntime() {
  if (g_runtimeReady) return;
  wasm_rt_init();
  Z_libredwg_init_module();
  g_runtimeReady = true;
}

}  // namespace

// The host side of one run of the module: its open files, its captured output streams
// and what the run ran into. Lives on the stack of the conversion, under the runtime
// mutex. The import functions below forward here; none of them throws or traps, except
// that `abort` and `exit` end the run through a trap.
class WasmHost {
 public:
  enum class Stop : std::uint8_t { none, abort, exit };

  WasmHost(std::map<std::string, FileData, std::less<>>& files, const ModuleLimits& limits)
      : m_files(files), m_fileCap(limits.fileCap) {
    m_line.reserve(kMaxLine);
    const std::uint64_t capPages =
        std::clamp<std::uint64_t>(limits.memoryCap / kPageSize, kInitialPages, kMaxPages);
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

namespace {

// Instantiates the module and runs `body` on it; the trap code when it trapped, else 0.
// A trap leaves this function by longjmp, so it must hold no object with a destructor
// between the setjmp and the calls that may trap.
template <typename Body>
wasm_rt_trap_t runGuarded(Z_libredwg_instance_t* instance, Z_a_instance_t* imports,
                          std::uint32_t maxPages, Body body) {
  const wasm_rt_trap_t trap = static_cast<wasm_rt_trap_t>(wasm_rt_impl_try());
  if (trap != WASM_RT_TRAP_NONE) return trap;
  Z_libredwg_instantiate(instance, imports);
  instance->w2c_F.max_pages = maxPages;
  Z_libredwgZ_G(instance);  // the module's constructors
  body(instance);
  return WASM_RT_TRAP_NONE;
}

void armDeadline(std::chrono::steady_clock::duration budget) {
  g_deadline = std::chrono::steady_clock::now() + budget;
  g_timedOut = false;
  g_cancelled = false;
  tavrin_wasm_fuel = kFuelPerCheck;
}

std::string secondsText(std::chrono::steady_clock::duration d) {
  const auto tenths = std::chrono::duration_cast<std::chrono::milliseconds>(d).count() / 100;
  std::string text = std::to_string(tenths / 10);
  if (tenths % 10 != 0) {
    text.push_back(',');
    text += std::to_string(tenths % 10);
  }
  return text;
}

class WasmModule final : public LibreDwgModule {
 public:
  explicit WasmModule(ModuleLimits limits) : m_limits(limits) {}

  void writeFile(std::string_view path, const Bytes& bytes) override {
    const auto name = fileNameOf(path);
    if (!name || name->empty()) return;
    m_files[*name] = std::make_shared<Bytes>(bytes);
  }

  [[nodiscard]] bool exists(std::string_view path) const override {
    const auto name = fileNameOf(path);
    return name && m_files.contains(*name);
  }

  std::optional<Bytes> takeFile(std::string_view path) override {
    const auto name = fileNameOf(path);
    if (!name) return std::nullopt;
    const auto it = m_files.find(*name);
    if (it == m_files.end()) return std::nullopt;
    Bytes bytes = std::move(*it->second);
    m_files.erase(it);
    return bytes;
  }

  void removeFile(std::string_view path) noexcept override {
    const auto name = fileNameOf(path);
    if (name) m_files.erase(*name);
  }

  std::expected<std::uint32_t, ModuleFailure> dwgToDxf() override {
    const auto input = m_files.find(kModuleInput);
    const std::uint64_t inputMiB =
        input == m_files.end() ? 0 : (input->second->size() + (1u << 20) - 1) >> 20;
    const std::chrono::steady_clock::duration budget =
        m_limits.timeBase + m_limits.timePerMiB * static_cast<std::int64_t>(inputMiB);

    std::lock_guard lock(runtimeMutex());
    prepareRuntime();
    WasmHost host(m_files, m_limits);
    Z_a_instance_t imports{&host};
    Z_libredwg_instance_t instance{};
    host.memory = &instance.w2c_F;
    armDeadline(budget);
    const wasm_rt_trap_t trap = runGuarded(&instance, &imports, host.maxPages(), [](auto* in) {
      // `dwg2dxf` returns 1 for a critical read, which the flags on stderr say as well.
      (void)Z_libredwgZ_H(in);
      Z_libredwgZ_L(in, 0);  // fflush(NULL): nothing may stay in the module's buffers
    });
    Z_libredwg_free(&instance);

    constexpr std::uint32_t kOutOfMemory = 8192;
    constexpr std::uint32_t kCritical = 128;
    if (host.fileCapHit()) return kOutOfMemory | host.readErrorFlags();
    if (trap != WASM_RT_TRAP_NONE) {
      if (g_cancelled) return std::unexpected(ModuleFailure{"převod přerušen"});
      if (g_timedOut) {
        return std::unexpected(
            ModuleFailure{"převod nedoběhl ani za " + secondsText(budget) +
                          " s; soubor je nejspíš poškozený a LibreDWG se v něm zacyklil"});
      }
      if (host.memoryCapHit()) return kOutOfMemory | host.readErrorFlags();
      switch (host.stop()) {
        case WasmHost::Stop::abort:
          return std::unexpected(ModuleFailure{"převod přerušen voláním abort()"});
        case WasmHost::Stop::exit:
          return std::unexpected(ModuleFailure{"převod ukončen voláním exit(" +
                                               std::to_string(host.exitCode()) + ")"});
        case WasmHost::Stop::none: break;
      }
      return std::unexpected(ModuleFailure{wasm_rt_strerror(trap)});
    }
    const std::uint32_t flags = host.readErrorFlags();
    if (host.memoryCapHit() && (flags >= kCritical || !m_files.contains(kModuleOutput))) {
      return flags | kOutOfMemory;
    }
    return flags;
  }

  // Starts one instance and runs the module's constructors, so that a module that cannot
  // run at all fails when it is loaded rather than on every file.
  std::optional<ModuleFailure> probe() {
    std::lock_guard lock(runtimeMutex());
    prepareRuntime();
    WasmHost host(m_files, m_limits);
    Z_a_instance_t imports{&host};
    Z_libredwg_instance_t instance{};
    host.memory = &instance.w2c_F;
    armDeadline(m_limits.timeBase);
    const wasm_rt_trap_t trap = runGuarded(&instance, &imports, host.maxPages(), [](auto*) {});
    Z_libredwg_free(&instance);
    if (trap == WASM_RT_TRAP_NONE) return std::nullopt;
    return ModuleFailure{std::string("modul se nespustil: ") + wasm_rt_strerror(trap)};
  }

 private:
  ModuleLimits m_limits;
  std::map<std::string, FileData, std::less<>> m_files;
};

}  // namespace

std::expected<std::unique_ptr<LibreDwgModule>, ModuleFailure> loadWasmModule(ModuleLimits limits) {
  try {
    auto module = std::make_unique<WasmModule>(limits);
    if (auto failure = module->probe()) return std::unexpected(std::move(*failure));
    return module;
  } catch (const std::bad_alloc&) {
    return std::unexpected(ModuleFailure{"nedostatek paměti"});
  }
}

}  // namespace tavrin::loader::dwg

// ---- The module's imports and the fuel hook, called from the translated C code. ----
// None may let an exception out (the C frames have no unwind tables); the host methods
// catch what they can raise.

using tavrin::loader::dwg::WasmHost;

namespace {

constexpr u32 kWasiNoMemory = 48;  // ENOMEM
constexpr u32 kSyscallNoMemory = 0u - 48u;

// Runs an import on the run's host. The host allocates only for file data, paths and
// the open-file table; when that fails, the module gets ENOMEM like from a real kernel.
template <typename F>
u32 hostCall(Z_a_instance_t* a, u32 onNoMemory, F&& call) noexcept {
  try {
    return call(*a->host);
  } catch (...) {
    return onNoMemory;
  }
}

}  // namespace

extern "C" {

uint32_t tavrin_wasm_fuel = 1;

void tavrin_wasm_refuel(void) {
  // An abandoned load stops here too: the fuel runs out every few milliseconds of
  // conversion, well within the time a superseded request may keep the worker.
  if (tavrin::loader::cancelRequested()) {
    tavrin::loader::dwg::g_cancelled = true;
    wasm_rt_trap(WASM_RT_TRAP_EXHAUSTION);
  }
  if (std::chrono::steady_clock::now() >= tavrin::loader::dwg::g_deadline) {
    tavrin::loader::dwg::g_timedOut = true;
    wasm_rt_trap(WASM_RT_TRAP_EXHAUSTION);
  }
  tavrin_wasm_fuel = tavrin::loader::dwg::kFuelPerCheck;
}

// environ_get, environ_sizes_get
u32 Z_aZ_A(Z_a_instance_t* a, u32 pointers, u32 buffer) {
  return hostCall(a, kWasiNoMemory, [&](WasmHost& h) { return h.environGet(pointers, buffer); });
}
u32 Z_aZ_B(Z_a_instance_t* a, u32 count, u32 size) {
  return hostCall(a, kWasiNoMemory, [&](WasmHost& h) { return h.environSizesGet(count, size); });
}
// __syscall_newfstatat
u32 Z_aZ_C(Z_a_instance_t* a, u32 dirfd, u32 path, u32 buf, u32 flags) {
  return hostCall(a, kSyscallNoMemory,
                  [&](WasmHost& h) { return h.statAt(dirfd, path, buf, flags); });
}
// __syscall_openat
u32 Z_aZ_D(Z_a_instance_t* a, u32 dirfd, u32 path, u32 flags, u32 /*varargs*/) {
  return hostCall(a, kSyscallNoMemory, [&](WasmHost& h) { return h.openat(dirfd, path, flags); });
}
// emscripten_date_now
f64 Z_aZ_E(Z_a_instance_t*) {
  return std::chrono::duration<double, std::milli>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}
// The embind type registrations: nothing in this program calls into the module by type.
void Z_aZ_a(Z_a_instance_t*, u32, u32, u32) {}
void Z_aZ_b(Z_a_instance_t*, u32, u32, u32, u32, u32) {}
void Z_aZ_c(Z_a_instance_t*, u32, u32, u32) {}
void Z_aZ_e(Z_a_instance_t*, u32, u32, u32) {}
void Z_aZ_f(Z_a_instance_t*, u32, u32, u32, u64, u64) {}
void Z_aZ_q(Z_a_instance_t*, u32) {}
void Z_aZ_r(Z_a_instance_t*, u32, u32) {}
void Z_aZ_s(Z_a_instance_t*, u32, u32, u32, u32) {}
void Z_aZ_t(Z_a_instance_t*, u32, u32) {}
// fd_close
u32 Z_aZ_d(Z_a_instance_t* a, u32 fd) {
  return hostCall(a, kWasiNoMemory, [&](WasmHost& h) { return h.close(fd); });
}
// __syscall_fcntl64
u32 Z_aZ_g(Z_a_instance_t* a, u32 fd, u32 cmd, u32 varargs) {
  return hostCall(a, kSyscallNoMemory, [&](WasmHost& h) { return h.fcntl(fd, cmd, varargs); });
}
// __syscall_lstat64 and __syscall_stat64 (there are no links), __syscall_fstat64
u32 Z_aZ_h(Z_a_instance_t* a, u32 path, u32 buf) {
  return hostCall(a, kSyscallNoMemory, [&](WasmHost& h) { return h.statPath(path, buf); });
}
u32 Z_aZ_i(Z_a_instance_t* a, u32 path, u32 buf) {
  return hostCall(a, kSyscallNoMemory, [&](WasmHost& h) { return h.statPath(path, buf); });
}
u32 Z_aZ_j(Z_a_instance_t* a, u32 fd, u32 buf) {
  return hostCall(a, kSyscallNoMemory, [&](WasmHost& h) { return h.statFd(fd, buf); });
}
// fd_write, fd_read
u32 Z_aZ_k(Z_a_instance_t* a, u32 fd, u32 iovs, u32 count, u32 written) {
  return hostCall(a, kWasiNoMemory, [&](WasmHost& h) { return h.write(fd, iovs, count, written); });
}
u32 Z_aZ_l(Z_a_instance_t* a, u32 fd, u32 iovs, u32 count, u32 read) {
  return hostCall(a, kWasiNoMemory, [&](WasmHost& h) { return h.read(fd, iovs, count, read); });
}
// proc_exit and _abort_js end the run: the trap unwinds to the conversion, which reports
// why. Nothing with a destructor may live in these frames.
void Z_aZ_m(Z_a_instance_t* a, u32 code) {
  a->host->requestStop(WasmHost::Stop::exit, code);
  wasm_rt_trap(WASM_RT_TRAP_UNREACHABLE);
}
void Z_aZ_u(Z_a_instance_t* a) {
  a->host->requestStop(WasmHost::Stop::abort, 0);
  wasm_rt_trap(WASM_RT_TRAP_UNREACHABLE);
}
// __syscall_ioctl
u32 Z_aZ_n(Z_a_instance_t* a, u32 fd, u32, u32) {
  return a->host->ioctl(fd);
}
// _emscripten_runtime_keepalive_clear, _setitimer_js: no event loop, no timers.
void Z_aZ_o(Z_a_instance_t*) {}
u32 Z_aZ_p(Z_a_instance_t*, u32, f64) {
  return 0;
}
// emscripten_resize_heap
u32 Z_aZ_v(Z_a_instance_t* a, u32 requested) {
  return a->host->resizeHeap(requested);
}
// _gmtime_js, _mktime_js, _tzset_js
void Z_aZ_w(Z_a_instance_t* a, u64 time, u32 tm) {
  a->host->gmtime(static_cast<int64_t>(time), tm);
}
u64 Z_aZ_x(Z_a_instance_t* a, u32 tm) {
  return static_cast<u64>(a->host->mktime(tm));
}
void Z_aZ_y(Z_a_instance_t* a, u32 westAddr, u32 daylightAddr, u32 stdName, u32 dstName) {
  a->host->tzset(westAddr, daylightAddr, stdName, dstName);
}
// fd_seek
u32 Z_aZ_z(Z_a_instance_t* a, u32 fd, u64 offset, u32 whence, u32 result) {
  return a->host->seek(fd, offset, whence, result);
}

}  // extern "C"
