#include "loader/dwg/dwg_module.h"

#include <bit>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <utility>

#include "libredwg.h"
#include "loader/dwg/wasm_host.h"
#include "wasm-rt-impl.h"

static_assert(std::endian::native == std::endian::little,
              "the module's linear memory is little-endian and is accessed in place");

// wasm2c calls the module's import namespace "a" (the package minifies it) and passes
// this object to every import unchanged; it is the way back to the host of the run.
struct Z_a_instance_t {
  tavrin::loader::dwg::WasmHost* host;
};

namespace tavrin::loader::dwg {

namespace {

// The module declares 256 pages (16 MiB) to begin with.
constexpr std::uint64_t kInitialPages = 256;
// The files the module's `dwg2dxf` export reads and writes, as names under "/".
constexpr std::string_view kModuleInput = "a.dwg";
constexpr std::string_view kModuleOutput = "a.dxf";

bool g_moduleReady = false;

// Under the runtime mutex.
void prepareRuntime() {
  prepareWasmRuntime();
  if (g_moduleReady) return;
  Z_libredwg_init_module();
  g_moduleReady = true;
}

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

    std::lock_guard lock(wasmRuntimeMutex());
    prepareRuntime();
    WasmHost host(m_files, m_limits, kInitialPages);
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
      if (runCancelled()) return std::unexpected(ModuleFailure{"převod přerušen"});
      if (runTimedOut()) {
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
    std::lock_guard lock(wasmRuntimeMutex());
    prepareRuntime();
    WasmHost host(m_files, m_limits, kInitialPages);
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
