/*
 * Runs the LibreDWG WebAssembly module inside the process and stands in for its JavaScript glue.
 * runLibreDwgWeb takes the runtime lock, offers the drawing as a file, instantiates the module and
 * runs its constructors, whose embind imports fill the registry. The caller's body then calls
 * through WebHost, which turns arguments into wires, invokes a table entry by its signature and
 * decodes the result. The imports at the end reach the same WebHost through the two instance
 * structs. A trap comes back from the guard as a code and is rethrown as WebCallFailed, with the
 * reason an import left in the failure string.
 */
#include "loader/dwg/web_module.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "libredwg_web.h"
#include "loader/dwg/embind.h"
#include "loader/dwg/wasm_host.h"
#include "wasm-rt-impl.h"

static_assert(std::endian::native == std::endian::little,
              "the module's linear memory is little-endian and is accessed in place");

namespace tavrin::loader::dwg {
class WebHost;
}

// wasm2c passes these to the module's "env" and "wasi_snapshot_preview1" imports; both
// lead back to the host of the run.
struct Z_env_instance_t {
  tavrin::loader::dwg::WebHost* host;
};
struct Z_wasi_snapshot_preview1_instance_t {
  tavrin::loader::dwg::WebHost* host;
};

namespace tavrin::loader::dwg {

namespace {

// The module declares 16384 pages (1 GiB) to begin with; the runtime allocates them
// lazily, so only what LibreDWG touches takes memory.
constexpr std::uint64_t kInitialPages = 16384;
// A handful of strings and pointers per call; far more means glue that has gone wrong.
constexpr std::size_t kMaxArgs = 8;

using embind::Wire;

// Maps a C++ type to its wasm value type. Whatever is not u64, f64 or f32 falls through to i32, so
// a signature using another 64-bit type would be registered wrongly without a compile error.
template <typename T>
constexpr wasm_rt_type_t wasmType() {
  if constexpr (std::is_same_v<T, u64>) {
    return WASM_RT_I64;
  } else if constexpr (std::is_same_v<T, f64>) {
    return WASM_RT_F64;
  } else if constexpr (std::is_same_v<T, f32>) {
    return WASM_RT_F32;
  } else {
    return WASM_RT_I32;
  }
}

// Picks the field of the wire that carries T: floating types travel in real, integers in bits. A
// u32 keeps just the low 32 bits, so bits of 0x100000005 arrive as 5.
template <typename T>
T argFromWire(const Wire& w) {
  if constexpr (std::is_same_v<T, f64>) {
    return w.real;
  } else if constexpr (std::is_same_v<T, f32>) {
    return static_cast<f32>(w.real);
  } else {
    return static_cast<T>(w.bits);
  }
}

// Registers the signature with the runtime and returns its id. Parameters come first and the
// result last, as the runtime expects: for R = f64 and A = u32, u32 the call is (2, 1, I32, I32,
// F64).
template <typename R, typename... A>
std::uint32_t funcType() {
  if constexpr (std::is_void_v<R>) {
    return wasm_rt_register_func_type(sizeof...(A), 0, wasmType<A>()...);
  } else {
    return wasm_rt_register_func_type(sizeof...(A), 1, wasmType<A>()..., wasmType<R>());
  }
}

// Calls a table entry as a function of type R(A...), checking first that it has that type
// (as the module's own call_indirect does); false when it does not.
template <typename R, typename... A, std::size_t... I>
bool invokeAs(const wasm_rt_funcref_t& f, const Wire* args, Wire& out, std::index_sequence<I...>) {
  // Registered once per instantiation and kept for later runs, so the check below is a plain
  // comparison of ids.
  static const std::uint32_t type = funcType<R, A...>();
  // An empty table slot or a different type must be refused here, because the cast below would
  // call any address without complaint.
  if (f.func == nullptr || f.func_type != type) return false;
  // wasm2c gives every translated function the module instance as its first parameter, ahead of
  // the wasm ones; hence the void* that the signature letters do not show.
  auto* fn = reinterpret_cast<R (*)(void*, A...)>(f.func);
  if constexpr (std::is_void_v<R>) {
    fn(f.module_instance, argFromWire<A>(args[I])...);
  } else if constexpr (std::is_floating_point_v<R>) {
    out.real = fn(f.module_instance, argFromWire<A>(args[I])...);
  } else {
    // A 32-bit result is zero-extended into bits, and real is left alone. The reader has to know
    // from the type which of the two fields holds the result; a void call writes neither.
    out.bits = fn(f.module_instance, argFromWire<A>(args[I])...);
  }
  return true;
}

// Supplies the index sequence that pairs each A with its wire, which leaves a function of exactly
// the Invoker type whose address can go into the table below.
template <typename R, typename... A>
bool invokeSig(const wasm_rt_funcref_t& f, const Wire* args, Wire& out) {
  return invokeAs<R, A...>(f, args, out, std::index_sequence_for<A...>{});
}

using Invoker = bool (*)(const wasm_rt_funcref_t&, const Wire*, Wire&);

// The invoker signatures the module's bindings use ('p' and 'i' are both i32 here).
const std::map<std::string, Invoker, std::less<>>& invokers() {
  // The first letter is the result and the rest are the arguments: v is void, j is u64, d is f64.
  // So "dpp" returns f64 and takes two u32. A signature without a row makes invoke throw, so new
  // bindings in the module may need new rows. The transparent std::less<> lets find take a
  // string_view without building a string.
  static const std::map<std::string, Invoker, std::less<>> table = {
      {"pp", &invokeSig<u32, u32>},
      {"vp", &invokeSig<void, u32>},
      {"vj", &invokeSig<void, u64>},
      {"dpp", &invokeSig<f64, u32, u32>},
      {"ipi", &invokeSig<u32, u32, u32>},
      {"ipp", &invokeSig<u32, u32, u32>},
      {"jpp", &invokeSig<u64, u32, u32>},
      {"ppi", &invokeSig<u32, u32, u32>},
      {"ppp", &invokeSig<u32, u32, u32>},
      {"vpi", &invokeSig<void, u32, u32>},
      {"vpp", &invokeSig<void, u32, u32>},
      {"dppp", &invokeSig<f64, u32, u32, u32>},
      {"ippp", &invokeSig<u32, u32, u32, u32>},
      {"ppij", &invokeSig<u32, u32, u32, u64>},
      {"pppi", &invokeSig<u32, u32, u32, u32>},
      {"pppj", &invokeSig<u32, u32, u32, u64>},
      {"pppp", &invokeSig<u32, u32, u32, u32>},
      {"vppp", &invokeSig<void, u32, u32, u32>},
      {"vppd", &invokeSig<void, u32, u32, f64>},
      {"ipppd", &invokeSig<u32, u32, u32, u32, f64>},
      {"ipppi", &invokeSig<u32, u32, u32, u32, u32>},
      {"ipppp", &invokeSig<u32, u32, u32, u32, u32>},
      {"ppipp", &invokeSig<u32, u32, u32, u32, u32>},
      {"pppii", &invokeSig<u32, u32, u32, u32, u32>},
      {"pppip", &invokeSig<u32, u32, u32, u32, u32>},
      {"ppppp", &invokeSig<u32, u32, u32, u32, u32>},
      {"ippijp", &invokeSig<u32, u32, u32, u32, u64, u32>},
      {"ippppi", &invokeSig<u32, u32, u32, u32, u32, u32>},
      {"pppijp", &invokeSig<u32, u32, u32, u32, u64, u32>},
      {"ipppppi", &invokeSig<u32, u32, u32, u32, u32, u32, u32>},
      {"ipppppp", &invokeSig<u32, u32, u32, u32, u32, u32, u32>},
  };
  return table;
}

// Shared by the whole process and not atomic; runLibreDwgWeb touches it through prepareRuntime
// while holding wasmRuntimeMutex.
bool g_moduleReady = false;

// The module's own initialisation happens once per process, while prepareWasmRuntime is called for
// every run. The flag is set last, after the initialisation has returned.
void prepareRuntime() {
  prepareWasmRuntime();
  if (g_moduleReady) return;
  Z_libredwg_web_init_module();
  g_moduleReady = true;
}

// A method call the module prepared with _emval_get_method_caller: its return type first.
struct MethodCaller {
  // types[0] is the result and the arguments start at types[1].
  std::vector<std::uint32_t> types;
  // Stored as the module passed it; _emval_call_method accepts just 0.
  std::uint32_t kind = 0;
};

// Formats a duration with at most one decimal and a decimal comma, cutting off rather than
// rounding: 1500 ms gives 15 tenths and "1,5", 2000 ms gives "2", and 1990 ms gives "1,9".
std::string secondsText(std::chrono::steady_clock::duration d) {
  const auto tenths = std::chrono::duration_cast<std::chrono::milliseconds>(d).count() / 100;
  std::string text = std::to_string(tenths / 10);
  if (tenths % 10 != 0) {
    text.push_back(',');
    text += std::to_string(tenths % 10);
  }
  return text;
}

}  // namespace

// The host side of one run: the file system and clock (WasmHost), the embind declarations
// and the emval values of the run, and the guard around every call into the module.
class WebHost final : public LibreDwgWeb {
 public:
  // fs and memory both keep the address of the memory inside instance, so a WebHost must stay
  // where it was built; runLibreDwgWeb keeps it behind a unique_ptr. Members are built in
  // declaration order, so instance has to stay declared ahead of the two that point into it.
  WebHost(std::map<std::string, FileData, std::less<>>& files, const ModuleLimits& limits)
      : fs(files, limits, kInitialPages), memory(&instance.w2c_memory) {
    fs.memory = &instance.w2c_memory;
  }

  Z_libredwg_web_instance_t instance{};
  WasmHost fs;
  embind::Memory memory;
  embind::Registry registry;
  emval::Store store;
  // The position in this vector is the id the module holds for a prepared method call, so entries
  // are appended and not removed during a run.
  std::vector<MethodCaller> callers;
  // Why the import that is about to trap does so.
  std::string failure;
  // Set after a trap or a failed allocation, when the module's heap may be half changed. From then
  // on call and classProperty refuse to start, and argument blocks are left unfreed instead of
  // entering the module again.
  bool dead = false;
  // State of the generator behind random_get. It must not be zero, since xorshift would then yield
  // zeros forever.
  std::uint64_t randomState = 0x9E3779B97F4A7C15u;

  // Runs `body` (which calls into the module) guarded against traps: the trap code, else 0.
  // Calls made from inside an import during a guarded call are covered by that guard.
  template <typename Body>
  wasm_rt_trap_t guarded(Body body) {
    // Already under a guard, so the body runs directly. A trap in it does not return here: it
    // jumps to the outermost runGuarded, which is why this branch can report no trap.
    if (m_depth > 0) {
      body();
      return WASM_RT_TRAP_NONE;
    }
    ++m_depth;
    const wasm_rt_trap_t trap = runGuarded(body);
    // Reached after a normal return as well as after a trap. Nested calls do not raise the depth,
    // so it is only ever 0 or 1.
    m_depth = 0;
    if (trap != WASM_RT_TRAP_NONE) dead = true;
    return trap;
  }

  // Turns a trap into a WebCallFailed. A reason recorded by an import wins over the runtime's
  // general text for the trap code, and it is cleared so that a later trap cannot report an old
  // reason.
  [[noreturn]] void raise(wasm_rt_trap_t trap) {
    std::string why = std::move(failure);
    failure.clear();
    if (why.empty()) why = wasm_rt_strerror(trap);
    throw WebCallFailed(why);
  }

  // Allocates in the module's heap and returns a module address, not a host pointer. The caller
  // owns the block and gives it back with free; failure of any kind throws, so the result is never
  // 0.
  std::uint32_t malloc(std::uint64_t size) {
    // The limit lies below 2^32, so the narrowing to u32 in the call cannot cut the size short.
    if (size > 0xFFFF'0000u) throw WebCallFailed("argument too large");
    std::uint32_t addr = 0;
    const auto trap =
        guarded([&] { addr = Z_libredwg_webZ_malloc(&instance, static_cast<u32>(size)); });
    if (trap != WASM_RT_TRAP_NONE) raise(trap);
    // A zero address is not a trap, so guarded reported success. It is treated as just as final:
    // dead is set, and raise is called for its text alone, with no trap code.
    if (addr == 0) {
      failure = "nedostatek paměti";
      dead = true;
      raise(WASM_RT_TRAP_NONE);
    }
    return addr;
  }

  void free(std::uint32_t addr) {
    const auto trap = guarded([&] { Z_libredwg_webZ_free(&instance, addr); });
    if (trap != WASM_RT_TRAP_NONE) raise(trap);
  }

  // Calls the table entry `index` with the invoker signature `signature`.
  Wire invoke(std::string_view signature, std::uint32_t index, const Wire* args) {
    const auto& table = invokers();
    const auto it = table.find(signature);
    if (it == table.end()) {
      throw WebCallFailed("nepodporovaný typ volání " + std::string(signature));
    }
    const wasm_rt_funcref_table_t& functions = instance.w2c___indirect_function_table;
    Wire out;
    bool typed = true;
    const auto trap = guarded([&] {
      // The index comes from the module's declarations, so it is compared with the table size
      // before the entry is read.
      if (index >= functions.size) {
        typed = false;
        return;
      }
      typed = it->second(functions.data[index], args, out);
    });
    if (trap != WASM_RT_TRAP_NONE) raise(trap);
    // A wrong index or type is found before any module code runs, so dead stays false and the
    // caller can still free its argument blocks.
    if (!typed) throw WebCallFailed("neplatný ukazatel na funkci " + std::to_string(index));
    return out;
  }

  // Finds the function by name and number of arguments, converts the arguments, invokes the
  // function's invoker and decodes the result according to its declared type. Argument blocks are
  // released on both the normal and the failing path, unless the module is dead.
  emval::Value call(std::string_view name, std::initializer_list<Arg> args) override {
    if (dead) throw WebCallFailed("modul po chybě nelze dál volat");
    const embind::Function* f = registry.function(name, args.size());
    if (f == nullptr) throw WebCallFailed("modul nemá funkci " + std::string(name));
    // The signature has one letter for the result, one for the function pointer and one per
    // argument, hence the + 2. Two arguments need four letters, such as "pppp", and with kMaxArgs
    // at 8 a call can have at most six.
    if (args.size() + 2 > kMaxArgs || f->signature.size() != args.size() + 2) {
      throw WebCallFailed("nečekaný podpis funkce " + f->name);
    }
    std::array<Wire, kMaxArgs> wires{};
    // The invoker is a generic adapter for a C++ signature; its first argument is the function it
    // should call, and the real arguments follow from wires[1].
    wires[0].bits = f->function;
    std::vector<std::uint32_t> blocks;
    // Clearing the list makes a second call harmless, which matters because the handler below may
    // run after the normal release. dead is tested for each block, since freeing one can itself
    // trap.
    const auto release = [&] {
      for (const std::uint32_t block : blocks) {
        if (!dead) free(block);
      }
      blocks.clear();
    };
    try {
      std::size_t i = 0;
      for (const Arg& arg : args) {
        // types[0] is the result, so argument i has its type at i + 1, the same offset as its
        // wire.
        const embind::Type* type = registry.type(f->types[i + 1]);
        if (type == nullptr) throw WebCallFailed("neznámý typ argumentu " + f->name);
        wires[i + 1] = toWire(*type, arg, blocks);
        ++i;
      }
      const Wire result = invoke(f->signature, f->invoker, wires.data());
      // The argument blocks go as soon as the invoker has returned, before the result is decoded.
      release();
      const embind::Type* returns = registry.type(f->types[0]);
      if (returns == nullptr) throw WebCallFailed("neznámý návratový typ " + f->name);
      embind::Blocks returned;
      auto value = embind::fromWire(*returns, result, memory, store, returned);
      // fromWire lists the module blocks that held the result. They are freed before the outcome
      // is checked, so a value that could not be decoded does not leave them behind.
      for (const std::uint32_t block : returned) free(block);
      if (!value) throw WebCallFailed(value.error());
      return std::move(*value);
    } catch (...) {
      if (!dead) release();
      throw;
    }
  }

  // Reads one property by going from the object's pointer type to its class, then through the
  // class's properties by name, and calls the getter found. The value is decoded in the same way
  // as the result of call.
  emval::Value classProperty(const emval::ClassInstance& object, std::string_view name) override {
    if (dead) throw WebCallFailed("modul po chybě nelze dál volat");
    const embind::Type* pointer = registry.type(object.pointerType);
    const embind::Class* cls = pointer != nullptr ? registry.classOf(pointer->classType) : nullptr;
    if (cls == nullptr) throw WebCallFailed("neznámá třída");
    for (const embind::Property& p : cls->properties) {
      if (p.name != name) continue;
      const embind::Type* type = registry.type(p.type);
      // A getter takes its context and the object's address, so its signature has three letters
      // with the result, for example "dpp" for a double.
      if (type == nullptr || p.getterSignature.size() != 3) {
        throw WebCallFailed("nečekaná vlastnost " + p.name);
      }
      std::array<Wire, 3> wires{};
      wires[0].bits = p.getterContext;
      wires[1].bits = object.address;
      const Wire result = invoke(p.getterSignature, p.getter, wires.data());
      embind::Blocks returned;
      auto value = embind::fromWire(*type, result, memory, store, returned);
      for (const std::uint32_t block : returned) free(block);
      if (!value) throw WebCallFailed(value.error());
      return std::move(*value);
    }
    throw WebCallFailed("třída " + cls->name + " nemá vlastnost " + std::string(name));
  }

  [[nodiscard]] std::optional<double> loadDouble(std::uint32_t addr) const override {
    return memory.load<double>(addr);
  }
  [[nodiscard]] std::optional<std::uint32_t> loadU32(std::uint32_t addr) const override {
    return memory.load<std::uint32_t>(addr);
  }
  [[nodiscard]] std::optional<std::string> loadCString(std::uint32_t addr) const override {
    return memory.cString(addr);
  }

 private:
  // The only place a trap lands: nothing with a destructor lives in this frame.
  template <typename Body>
  static wasm_rt_trap_t runGuarded(Body& body) {
    // Works like setjmp: it returns 0 at first, and a trap during the body makes it return a
    // second time with the trap code. The frame must therefore still be active whenever module
    // code runs.
    const auto trap = static_cast<wasm_rt_trap_t>(wasm_rt_impl_try());
    if (trap != WASM_RT_TRAP_NONE) return trap;
    body();
    return WASM_RT_TRAP_NONE;
  }

  // Converts one argument by its declared type and throws when the alternative held by arg does
  // not fit. Numbers are not converted into each other: a uint32_t passed for a floating parameter
  // is refused rather than turned into a double.
  Wire toWire(const embind::Type& type, const Arg& arg, std::vector<std::uint32_t>& blocks) {
    Wire w;
    switch (type.kind) {
      case embind::Kind::string: {
        const auto* text = std::get_if<std::string_view>(&arg);
        if (text == nullptr) throw WebCallFailed("argument není text (" + type.name + ")");
        // A string travels as the address of a block in the module's heap. The block is recorded
        // before it is written, so that call can free it even when the writing fails.
        const std::uint32_t block = malloc(embind::stdStringBlockSize(*text));
        blocks.push_back(block);
        if (!embind::writeStdString(memory, block, *text)) {
          throw WebCallFailed("text se nevejde do paměti modulu");
        }
        w.bits = block;
        return w;
      }
      case embind::Kind::floating:
        if (const auto* d = std::get_if<double>(&arg)) {
          w.real = *d;
          return w;
        }
        break;
      case embind::Kind::bigint:
        if (const auto* v = std::get_if<std::uint64_t>(&arg)) {
          w.bits = *v;
          return w;
        }
        break;
      // These four kinds all cross as one 32-bit value; a class pointer is simply an address in
      // the module's memory.
      case embind::Kind::integer:
      case embind::Kind::enumeration:
      case embind::Kind::boolean:
      case embind::Kind::classPointer:
        if (const auto* v = std::get_if<std::uint32_t>(&arg)) {
          w.bits = *v;
          return w;
        }
        break;
      default: break;
    }
    throw WebCallFailed("argument nesedí k typu " + type.name);
  }

  int m_depth = 0;
};

std::expected<void, WebRunFailure> runLibreDwgWeb(const Bytes& dwg, const ModuleLimits& limits,
                                                  const std::function<void(LibreDwgWeb&)>& body) {
  // Rounds the size up to whole MiB for the time budget: one byte counts as 1, exactly 1 MiB as 1,
  // one byte more as 2, and an empty input as 0, which leaves just timeBase.
  const std::uint64_t inputMiB = (dwg.size() + (1u << 20) - 1) >> 20;
  const std::chrono::steady_clock::duration budget =
      limits.timeBase + limits.timePerMiB * static_cast<std::int64_t>(inputMiB);

  // The host receives this map by reference. It is declared before host and so is destroyed after
  // it.
  std::map<std::string, FileData, std::less<>> files;
  try {
    // The key is the input path without its first character. The copy of the drawing is made
    // before the lock is taken, so other runs do not wait for it.
    files.emplace(std::string(kWebInputPath.substr(1)), std::make_shared<Bytes>(dwg));
  } catch (const std::bad_alloc&) {
    return std::unexpected(WebRunFailure{"nedostatek paměti", true});
  }

  // Held until the function returns, including the whole of body, so runs take turns:
  // prepareRuntime and the calls into the module rely on state shared by the process.
  std::lock_guard lock(wasmRuntimeMutex());
  prepareRuntime();
  auto host = std::make_unique<WebHost>(files, limits);
  Z_env_instance_t env{host.get()};
  Z_wasi_snapshot_preview1_instance_t wasi{host.get()};
  // The deadline starts before instantiation, so the module's start-up counts against the budget
  // too.
  armDeadline(budget);

  std::optional<WebRunFailure> failure;
  bool instantiated = false;
  const auto start = host->guarded([&] {
    Z_libredwg_web_instantiate(&host->instance, &env, &wasi);
    // Set only once instantiation has returned. A trap during it leaves this false and the
    // instance is not freed below, while a trap in the constructors still leads to the free.
    instantiated = true;
    // Instantiation sets up the memory, so the run's own page limit can be put in place only after
    // it, and it has to be there before the constructors start allocating.
    host->instance.w2c_memory.max_pages = host->fs.maxPages();
    // The module's static constructors make the embind declarations, so the registry is filled
    // here; before this, call would find no function.
    Z_libredwg_webZ___wasm_call_ctors(&host->instance);
  });
  bool started = false;
  try {
    // Raised inside the try so that a failed start becomes a WebRunFailure by the same path as a
    // failure in body. started is then still false and notStarted is reported as true.
    if (start != WASM_RT_TRAP_NONE) host->raise(start);
    started = true;
    body(*host);
  } catch (const WebCallFailed& e) {
    failure = WebRunFailure{e.what(), false};
  } catch (const std::bad_alloc&) {
    failure = WebRunFailure{"nedostatek paměti", true};
  }
  if (instantiated) Z_libredwg_web_free(&host->instance);

  // Cancellation and timeout are looked at only after a failure, so a body that finished just
  // before the limit still counts as a success. They are tested first because they explain the
  // trap better than its own text; cancellation wins over a timeout.
  if (failure) {
    if (runCancelled()) return std::unexpected(WebRunFailure{"převod přerušen", false});
    if (runTimedOut()) {
      return std::unexpected(
          WebRunFailure{"převod nedoběhl ani za " + secondsText(budget) +
                            " s; soubor je nejspíš poškozený a LibreDWG se v něm zacyklil",
                        false});
    }
    // A module that hit the memory cap may fail in some other way afterwards, so the cap is
    // reported even if the message names another reason.
    if (host->fs.memoryCapHit()) failure->outOfMemory = true;
    failure->notStarted = !started;
    // abort and exit reach this point as ordinary traps; the stop recorded by the host replaces
    // the message with what really happened.
    switch (host->fs.stop()) {
      case WasmHost::Stop::abort: failure->message = "převod přerušen voláním abort()"; break;
      case WasmHost::Stop::exit:
        failure->message =
            "převod ukončen voláním exit(" + std::to_string(host->fs.exitCode()) + ")";
        break;
      case WasmHost::Stop::none: break;
    }
    return std::unexpected(std::move(*failure));
  }
  return {};
}

}  // namespace tavrin::loader::dwg

// ---- The module's imports, called from the translated C code. ----
// None may let an exception out (the C frames have no unwind tables). An import that
// cannot do what it is asked records why and traps, as JavaScript would throw; its frame
// then holds nothing with a destructor.

using tavrin::loader::dwg::WebHost;
namespace emval = tavrin::loader::dwg::emval;
namespace embind = tavrin::loader::dwg::embind;

namespace {

constexpr u32 kWasiNoMemory = 48;  // ENOMEM
// System calls report an error as a negative errno, so 48 becomes 4294967248 as a u32, whereas the
// WASI calls return the positive code above.
constexpr u32 kSyscallNoMemory = 0u - 48u;

// Runs a file system call and turns any exception into an error code, so the module sees a failed
// call and can go on, unlike glue, whose failure ends in a trap. The caller passes the code
// because system calls and WASI use different signs.
template <typename F>
u32 fsCall(WebHost* host, u32 onNoMemory, F&& call) noexcept {
  try {
    return call(host->fs);
  } catch (...) {
    return onNoMemory;
  }
}

// Runs an embind or emval import; an empty string means it went well, else the reason
// to trap with.
template <typename F>
bool glue(WebHost* host, F&& work) noexcept {
  try {
    std::string why = work();
    if (why.empty()) return true;
    host->failure = std::move(why);
  } catch (const std::bad_alloc&) {
    host->failure = "nedostatek paměti";
  } catch (const std::exception& e) {
    host->failure = e.what();
  } catch (...) {
    host->failure = "chyba v napojení modulu";
  }
  return false;
}

// Kept apart from glue so that it is called after glue has returned and the strings and containers
// of its work are destroyed; the jump made by the trap would skip their destructors.
[[noreturn]] void trapNow() {
  wasm_rt_trap(WASM_RT_TRAP_UNREACHABLE);
}

// Reads a C string from the module with a limit of 4096. The exception is meant for glue, so this
// must be called from within its work.
std::string name(WebHost* host, u32 addr) {
  auto text = host->memory.cString(addr, 4096);
  if (!text) throw std::runtime_error("jméno mimo paměť modulu");
  return std::move(*text);
}

// Returns an empty string, which glue takes as success, so the type imports can return its result
// directly.
std::string registerType(WebHost* host, u32 raw, embind::Type type) {
  host->registry.addType(raw, std::move(type));
  return {};
}

// Everything JavaScript would hold for a handle; the handle must be live.
const emval::Value& valueOf(WebHost* host, u32 handle) {
  const emval::Value* v = host->store.value(handle);
  if (v == nullptr) throw std::runtime_error("neplatný odkaz na hodnotu " + std::to_string(handle));
  return *v;
}

u32 newHandle(WebHost* host, emval::Value value) {
  const auto handle = host->store.toHandle(std::move(value));
  if (!handle) throw std::runtime_error("příliš mnoho hodnot");
  return *handle;
}

}  // namespace

extern "C" {

// ---- embind declarations ----
void Z_envZ__embind_register_void(Z_env_instance_t* e, u32 raw, u32 n) {
  if (!glue(e->host, [&] {
        return registerType(e->host, raw, {embind::Kind::voidType, name(e->host, n)});
      }))
    trapNow();
}
void Z_envZ__embind_register_bool(Z_env_instance_t* e, u32 raw, u32 n, u32, u32) {
  if (!glue(e->host, [&] {
        return registerType(e->host, raw, {embind::Kind::boolean, name(e->host, n), 1});
      }))
    trapNow();
}
// A type counts as signed when its lowest value is not zero: signed char passes -128, which
// arrives as 0xFFFFFF80, while the unsigned types pass 0.
void Z_envZ__embind_register_integer(Z_env_instance_t* e, u32 raw, u32 n, u32 size, u32 minRange,
                                     u32) {
  if (!glue(e->host, [&] {
        return registerType(e->host, raw,
                            {embind::Kind::integer, name(e->host, n), size, minRange != 0});
      })) {
    trapNow();
  }
}
void Z_envZ__embind_register_bigint(Z_env_instance_t* e, u32 raw, u32 n, u32 size, u64, u64) {
  if (!glue(e->host, [&] {
        std::string text = name(e->host, n);
        // Signedness is taken from the name: "unsigned long long" and "uint64_t" contain a u,
        // "long long" and "int64_t" do not.
        const bool isSigned = text.find('u') == std::string::npos;
        return registerType(e->host, raw, {embind::Kind::bigint, std::move(text), size, isSigned});
      })) {
    trapNow();
  }
}
void Z_envZ__embind_register_float(Z_env_instance_t* e, u32 raw, u32 n, u32 size) {
  if (!glue(e->host, [&] {
        return registerType(e->host, raw, {embind::Kind::floating, name(e->host, n), size});
      }))
    trapNow();
}
void Z_envZ__embind_register_std_string(Z_env_instance_t* e, u32 raw, u32 n) {
  if (!glue(e->host, [&] {
        return registerType(e->host, raw, {embind::Kind::string, name(e->host, n), 1});
      }))
    trapNow();
}
void Z_envZ__embind_register_std_wstring(Z_env_instance_t* e, u32 raw, u32 charSize, u32 n) {
  if (!glue(e->host, [&] {
        return registerType(e->host, raw, {embind::Kind::wstring, name(e->host, n), charSize});
      })) {
    trapNow();
  }
}
void Z_envZ__embind_register_emval(Z_env_instance_t* e, u32 raw) {
  if (!glue(e->host, [&] {
        return registerType(e->host, raw, {embind::Kind::emval, "emscripten::val"});
      }))
    trapNow();
}
void Z_envZ__embind_register_memory_view(Z_env_instance_t* e, u32 raw, u32 dataTypeIndex, u32 n) {
  if (!glue(e->host, [&] {
        // Int8, Uint8, Int16, Uint16, Int32, Uint32, Float32, Float64, BigInt64, BigUint64
        static constexpr std::uint32_t kSizes[] = {1, 1, 2, 2, 4, 4, 4, 8, 8, 8};
        if (dataTypeIndex >= 10) return std::string("neznámý typ pohledu do paměti");
        // Signed types stand at the even indexes. Float64 at 7 is the exception that is added by
        // hand, and Uint32 at 5 stays unsigned.
        embind::Type type{embind::Kind::memoryView, name(e->host, n), kSizes[dataTypeIndex],
                          dataTypeIndex % 2 == 0 || dataTypeIndex == 7};
        type.isFloat = dataTypeIndex == 6 || dataTypeIndex == 7;
        return registerType(e->host, raw, std::move(type));
      })) {
    trapNow();
  }
}
void Z_envZ__embind_register_enum(Z_env_instance_t* e, u32 raw, u32 n, u32 size, u32 isSigned) {
  if (!glue(e->host, [&] {
        return registerType(e->host, raw,
                            {embind::Kind::enumeration, name(e->host, n), size, isSigned != 0});
      })) {
    trapNow();
  }
}
void Z_envZ__embind_register_enum_value(Z_env_instance_t*, u32, u32, u32) {
  // Enum values cross as their numbers; their names are not needed here.
}
// Records a function with its result type first, then the argument types, so a function of two
// arguments arrives with argCount 3. Nothing is called here; invoker and fn are table indexes kept
// for WebHost::call.
void Z_envZ__embind_register_function(Z_env_instance_t* e, u32 n, u32 argCount, u32 argTypes,
                                      u32 signature, u32 invoker, u32 fn, u32, u32) {
  if (!glue(e->host, [&] {
        embind::Function f;
        f.name = name(e->host, n);
        // A name may carry its signature after "(" for documentation only.
        if (const auto paren = f.name.find('('); paren != std::string::npos) f.name.resize(paren);
        while (!f.name.empty() && f.name.back() == ' ') f.name.pop_back();
        // At least the result type must be there. The upper limit keeps a wrong count from reading
        // a long stretch of memory as type ids.
        if (argCount == 0 || argCount > 16) return std::string("nečekaný počet argumentů");
        for (u32 i = 0; i < argCount; ++i) {
          const auto type =
              e->host->memory.load<std::uint32_t>(std::uint64_t{argTypes} + 4 * std::uint64_t{i});
          if (!type) return std::string("typy argumentů mimo paměť modulu");
          f.types.push_back(*type);
        }
        f.signature = name(e->host, signature);
        f.invoker = invoker;
        f.function = fn;
        e->host->registry.addFunction(std::move(f));
        return std::string();
      })) {
    trapNow();
  }
}
// Ties the class's own type id and the ids of its plain and const pointers to one class, so that
// an object held through either pointer type can be traced back to its properties.
void Z_envZ__embind_register_class(Z_env_instance_t* e, u32 raw, u32 pointer, u32 constPointer, u32,
                                   u32, u32, u32, u32, u32, u32, u32 n, u32, u32) {
  if (!glue(e->host, [&] {
        e->host->registry.addClass(raw, pointer, constPointer, name(e->host, n));
        return std::string();
      })) {
    trapNow();
  }
}
// Keeps the getter and its context; the setter's parameters are left unnamed, as properties are
// only read here. The class must have been registered already, otherwise the declaration traps.
void Z_envZ__embind_register_class_property(Z_env_instance_t* e, u32 classType, u32 fieldName,
                                            u32 getterReturnType, u32 getterSignature, u32 getter,
                                            u32 getterContext, u32, u32, u32, u32) {
  if (!glue(e->host, [&] {
        embind::Property p{name(e->host, fieldName), getterReturnType,
                           name(e->host, getterSignature), getter, getterContext};
        if (!e->host->registry.addProperty(classType, std::move(p))) {
          return std::string("vlastnost neznámé třídy");
        }
        return std::string();
      })) {
    trapNow();
  }
}

// ---- emval ----
u32 Z_envZ__emval_new_object(Z_env_instance_t* e) {
  u32 handle = 0;
  if (!glue(e->host, [&] {
        handle = newHandle(e->host, std::make_shared<emval::Object>());
        return std::string();
      })) {
    trapNow();
  }
  return handle;
}
u32 Z_envZ__emval_new_array(Z_env_instance_t* e) {
  u32 handle = 0;
  if (!glue(e->host, [&] {
        handle = newHandle(e->host, std::make_shared<emval::Array>());
        return std::string();
      })) {
    trapNow();
  }
  return handle;
}
u32 Z_envZ__emval_new_cstring(Z_env_instance_t* e, u32 text) {
  u32 handle = 0;
  if (!glue(e->host, [&] {
        // Property names: Latin-1 as embind reads them, which is ASCII in practice.
        handle = newHandle(e->host, name(e->host, text));
        return std::string();
      })) {
    trapNow();
  }
  return handle;
}
// Stores a value under a key in an object or an array. An object takes text or an integer turned
// into text, so the key 3 becomes "3"; an array needs an integer.
void Z_envZ__emval_set_property(Z_env_instance_t* e, u32 object, u32 key, u32 value) {
  if (!glue(e->host, [&] {
        const emval::Value& target = valueOf(e->host, object);
        const emval::Value& k = valueOf(e->host, key);
        const emval::Value& v = valueOf(e->host, value);
        std::string keyText;
        if (const auto* s = emval::asString(k)) {
          keyText = *s;
        } else if (const auto i = emval::asInteger(k)) {
          keyText = std::to_string(*i);
        } else {
          return std::string("nečekaný klíč vlastnosti");
        }
        if (const auto* o = std::get_if<std::shared_ptr<emval::Object>>(&target)) {
          (*o)->set(std::move(keyText), v);
          return std::string();
        }
        if (const auto* a = std::get_if<std::shared_ptr<emval::Array>>(&target)) {
          const auto index = emval::asInteger(k);
          // The largest index is 2^26, or 67108864, so a wild one cannot make the host allocate
          // without bound.
          if (!index || *index < 0 || *index > (1 << 26)) return std::string("nečekaný index pole");
          auto& items = (*a)->items;
          if (static_cast<std::size_t>(*index) >= items.size()) {
            // Writing past the end grows the array as in JavaScript: index 5 in an array of 2
            // makes its size 6, with default values at 2 to 4.
            items.resize(static_cast<std::size_t>(*index) + 1);
          }
          items[static_cast<std::size_t>(*index)] = v;
          return std::string();
        }
        return std::string("vlastnost u hodnoty, která není objekt");
      })) {
    trapNow();
  }
}
// Works without glue, since the store answers with a bool. An unknown handle means the module's
// count has gone wrong, so the run ends in a trap.
void Z_envZ__emval_incref(Z_env_instance_t* e, u32 handle) {
  if (!e->host->store.incref(handle)) {
    e->host->failure = "neplatný odkaz na hodnotu";
    trapNow();
  }
}
void Z_envZ__emval_decref(Z_env_instance_t* e, u32 handle) {
  if (!e->host->store.decref(handle)) {
    e->host->failure = "neplatný odkaz na hodnotu";
    trapNow();
  }
}
// Reads a value of the given type from its wire form and returns a handle the module then owns.
// The blocks listed by readValue are freed only after the value has been read, which calls back
// into the module under the guard that is already active.
u32 Z_envZ__emval_take_value(Z_env_instance_t* e, u32 type, u32 arg) {
  u32 handle = 0;
  if (!glue(e->host, [&] {
        const embind::Type* t = e->host->registry.type(type);
        if (t == nullptr) return std::string("hodnota neznámého typu");
        embind::Blocks release;
        auto value = embind::readValue(*t, arg, e->host->memory, e->host->store, release);
        if (!value) return value.error();
        for (const std::uint32_t block : release) e->host->free(block);
        handle = newHandle(e->host, std::move(*value));
        return std::string();
      })) {
    trapNow();
  }
  return handle;
}
void Z_envZ__emval_run_destructors(Z_env_instance_t* e, u32 handle) {
  // This program never hands the module destructors; a list it gets back is empty.
  if (!e->host->store.decref(handle)) {
    e->host->failure = "neplatný odkaz na hodnotu";
    trapNow();
  }
}
// Prepares a method call: checks the types once and returns the position in callers as its id,
// starting at 0.
u32 Z_envZ__emval_get_method_caller(Z_env_instance_t* e, u32 argCount, u32 argTypes, u32 kind) {
  u32 id = 0;
  if (!glue(e->host, [&] {
        if (argCount == 0 || argCount > 16) return std::string("nečekaný počet argumentů");
        tavrin::loader::dwg::MethodCaller caller;
        caller.kind = kind;
        for (u32 i = 0; i < argCount; ++i) {
          const auto type =
              e->host->memory.load<std::uint32_t>(std::uint64_t{argTypes} + 4 * std::uint64_t{i});
          // Unknown types are refused here, so _emval_call_method can use the registry's pointers
          // without testing them again.
          if (!type || e->host->registry.type(*type) == nullptr) {
            return std::string("neznámý typ argumentu metody");
          }
          caller.types.push_back(*type);
        }
        id = static_cast<u32>(e->host->callers.size());
        e->host->callers.push_back(std::move(caller));
        return std::string();
      })) {
    trapNow();
  }
  return id;
}
// Carries out a prepared call of push or slice on an array; another method, kind or target traps.
// The result is an f64 even when it is a handle, because that is the one result type this import
// has.
f64 Z_envZ__emval_call_method(Z_env_instance_t* e, u32 callerId, u32 object, u32 method,
                              u32 /*destructorsRef*/, u32 args) {
  f64 result = 0;
  if (!glue(e->host, [&] {
        if (callerId >= e->host->callers.size()) return std::string("neznámé volání metody");
        // Copied, so the call does not depend on the vector staying in place if more callers are
        // added meanwhile.
        const tavrin::loader::dwg::MethodCaller caller = e->host->callers[callerId];
        const std::string methodName = name(e->host, method);
        const emval::Value& target = valueOf(e->host, object);
        const auto* array = std::get_if<std::shared_ptr<emval::Array>>(&target);
        // The module only fills arrays and copies the views of its memory it made into them
        // (which are copies here already).
        if (caller.kind != 0 || (methodName != "push" && methodName != "slice") ||
            array == nullptr) {
          return "nepodporovaná metoda " + methodName;
        }
        std::vector<emval::Value> values;
        for (std::size_t i = 1; i < caller.types.size(); ++i) {
          const embind::Type* t = e->host->registry.type(caller.types[i]);
          embind::Blocks release;
          // Each argument takes an 8-byte slot whatever its type: types[1] is read at args,
          // types[2] at args + 8.
          auto value = embind::readValue(*t, args + static_cast<u32>(8 * (i - 1)), e->host->memory,
                                         e->host->store, release);
          if (!value) return value.error();
          for (const std::uint32_t block : release) e->host->free(block);
          values.push_back(std::move(*value));
        }
        const embind::Type* returns = e->host->registry.type(caller.types[0]);
        if (methodName == "slice") {
          // JavaScript's slice(start, end): negative positions count from the end.
          const auto& items = (*array)->items;
          const auto size = static_cast<double>(items.size());
          // Resolves one bound: a missing or non-numeric argument takes the fallback, a negative
          // one is counted from the end, and the result is held between 0 and the size. With 5
          // items, slice(-2) gives 3 and 5 and so copies the last two.
          auto position = [&](std::size_t i, double fallback) {
            double at = fallback;
            if (i < values.size()) {
              if (auto n = emval::asNumber(values[i])) at = std::trunc(*n);
            }
            if (at < 0) at += size;
            return static_cast<std::size_t>(std::clamp(at, 0.0, size));
          };
          const std::size_t from = position(0, 0);
          // An end before the start gives an empty copy, not a negative range: slice(4, 1) becomes
          // 4 to 4.
          const std::size_t to = std::max(from, position(1, size));
          auto copy = std::make_shared<emval::Array>();
          copy->items.assign(items.begin() + static_cast<std::ptrdiff_t>(from),
                             items.begin() + static_cast<std::ptrdiff_t>(to));
          if (returns->kind != embind::Kind::emval) return std::string("nečekaný typ výsledku");
          result = static_cast<f64>(newHandle(e->host, std::move(copy)));
          return std::string();
        }
        for (auto& v : values) (*array)->items.push_back(std::move(v));
        // push returns the new length as in JavaScript, in the form the prepared result type asks
        // for: nothing, a handle to a number, or the plain number.
        if (returns->kind == embind::Kind::voidType) return std::string();
        const auto length = static_cast<double>((*array)->items.size());
        if (returns->kind == embind::Kind::emval) {
          result = static_cast<f64>(newHandle(e->host, length));
        } else {
          result = length;
        }
        return std::string();
      })) {
    trapNow();
  }
  return result;
}
// An exception thrown in the module is not unwound to a handler there; it ends the run as a trap
// with this reason.
void Z_envZ___cxa_throw(Z_env_instance_t* e, u32, u32, u32) {
  e->host->failure = "výjimka uvnitř LibreDWG";
  trapNow();
}

// ---- system ----
f64 Z_envZ_emscripten_date_now(Z_env_instance_t*) {
  return std::chrono::duration<double, std::milli>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}
// Milliseconds from a clock that never goes back. Its starting point is arbitrary, so only
// differences mean something.
f64 Z_envZ_emscripten_get_now(Z_env_instance_t*) {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
void Z_envZ_emscripten_err(Z_env_instance_t*, u32) {
  // Diagnostics nobody reads.
}
u32 Z_envZ___syscall_openat(Z_env_instance_t* e, u32 dirfd, u32 path, u32 flags, u32) {
  return fsCall(e->host, kSyscallNoMemory,
                [&](tavrin::loader::dwg::WasmHost& h) { return h.openat(dirfd, path, flags); });
}
u32 Z_envZ___syscall_fcntl64(Z_env_instance_t* e, u32 fd, u32 cmd, u32 varargs) {
  return fsCall(e->host, kSyscallNoMemory,
                [&](tavrin::loader::dwg::WasmHost& h) { return h.fcntl(fd, cmd, varargs); });
}
u32 Z_envZ___syscall_ioctl(Z_env_instance_t* e, u32 fd, u32, u32) {
  return e->host->fs.ioctl(fd);
}
u32 Z_envZ___syscall_fstat64(Z_env_instance_t* e, u32 fd, u32 buf) {
  return fsCall(e->host, kSyscallNoMemory,
                [&](tavrin::loader::dwg::WasmHost& h) { return h.statFd(fd, buf); });
}
u32 Z_envZ___syscall_stat64(Z_env_instance_t* e, u32 path, u32 buf) {
  return fsCall(e->host, kSyscallNoMemory,
                [&](tavrin::loader::dwg::WasmHost& h) { return h.statPath(path, buf); });
}
// Answers exactly as stat does, so symbolic links are not treated separately.
u32 Z_envZ___syscall_lstat64(Z_env_instance_t* e, u32 path, u32 buf) {
  return fsCall(e->host, kSyscallNoMemory,
                [&](tavrin::loader::dwg::WasmHost& h) { return h.statPath(path, buf); });
}
u32 Z_envZ___syscall_newfstatat(Z_env_instance_t* e, u32 dirfd, u32 path, u32 buf, u32 flags) {
  return fsCall(e->host, kSyscallNoMemory, [&](tavrin::loader::dwg::WasmHost& h) {
    return h.statAt(dirfd, path, buf, flags);
  });
}
void Z_envZ__tzset_js(Z_env_instance_t* e, u32 westAddr, u32 daylightAddr, u32 stdName,
                      u32 dstName) {
  e->host->fs.tzset(westAddr, daylightAddr, stdName, dstName);
}
// The time is signed; the cast keeps its bits, and a time before 1970 or an error of -1 passes
// through the u64 unchanged.
u64 Z_envZ__mktime_js(Z_env_instance_t* e, u32 tm) {
  return static_cast<u64>(e->host->fs.mktime(tm));
}
void Z_envZ__gmtime_js(Z_env_instance_t* e, u64 time, u32 tm) {
  e->host->fs.gmtime(static_cast<int64_t>(time), tm);
}
// Records the stop before trapping, because the trap itself carries no reason and runLibreDwgWeb
// takes its message from fs.stop().
void Z_envZ__abort_js(Z_env_instance_t* e) {
  e->host->fs.requestStop(tavrin::loader::dwg::WasmHost::Stop::abort, 0);
  trapNow();
}
u32 Z_envZ_emscripten_resize_heap(Z_env_instance_t* e, u32 requested) {
  return e->host->fs.resizeHeap(requested);
}

u32 Z_wasi_snapshot_preview1Z_fd_write(Z_wasi_snapshot_preview1_instance_t* w, u32 fd, u32 iovs,
                                       u32 count, u32 written) {
  return fsCall(w->host, kWasiNoMemory, [&](tavrin::loader::dwg::WasmHost& h) {
    return h.write(fd, iovs, count, written);
  });
}
u32 Z_wasi_snapshot_preview1Z_fd_read(Z_wasi_snapshot_preview1_instance_t* w, u32 fd, u32 iovs,
                                      u32 count, u32 read) {
  return fsCall(w->host, kWasiNoMemory,
                [&](tavrin::loader::dwg::WasmHost& h) { return h.read(fd, iovs, count, read); });
}
u32 Z_wasi_snapshot_preview1Z_fd_close(Z_wasi_snapshot_preview1_instance_t* w, u32 fd) {
  return fsCall(w->host, kWasiNoMemory,
                [&](tavrin::loader::dwg::WasmHost& h) { return h.close(fd); });
}
u32 Z_wasi_snapshot_preview1Z_fd_seek(Z_wasi_snapshot_preview1_instance_t* w, u32 fd, u64 offset,
                                      u32 whence, u32 result) {
  return w->host->fs.seek(fd, offset, whence, result);
}
u32 Z_wasi_snapshot_preview1Z_environ_sizes_get(Z_wasi_snapshot_preview1_instance_t* w, u32 count,
                                                u32 size) {
  return fsCall(w->host, kWasiNoMemory,
                [&](tavrin::loader::dwg::WasmHost& h) { return h.environSizesGet(count, size); });
}
u32 Z_wasi_snapshot_preview1Z_environ_get(Z_wasi_snapshot_preview1_instance_t* w, u32 pointers,
                                          u32 buffer) {
  return fsCall(w->host, kWasiNoMemory,
                [&](tavrin::loader::dwg::WasmHost& h) { return h.environGet(pointers, buffer); });
}
u32 Z_wasi_snapshot_preview1Z_random_get(Z_wasi_snapshot_preview1_instance_t* w, u32 buffer,
                                         u32 size) {
  // Reading a drawing needs no secrets: a fixed sequence keeps runs repeatable.
  WebHost* host = w->host;
  if (!host->memory.inBounds(buffer, size)) return 21;  // EFAULT
  for (u32 i = 0; i < size; ++i) {
    // One xorshift step per byte, of which the low 8 bits are used. The state lives in the host,
    // so successive calls continue the sequence and a new run starts it again.
    host->randomState ^= host->randomState << 13;
    host->randomState ^= host->randomState >> 7;
    host->randomState ^= host->randomState << 17;
    const char byte = static_cast<char>(host->randomState & 0xFF);
    host->memory.store(buffer + i, std::string_view(&byte, 1));
  }
  return 0;
}

}  // extern "C"
