#include "loader/dwg/wasm_host.h"

#include "loader/cancellation.h"
#include "wasm-rt-impl.h"
#include "wasm_fuel.h"

namespace tavrin::loader::dwg {

namespace {

bool g_runtimeReady = false;
// The clock's count rather than a time point: a time point's constructor is not noexcept,
// and a global's initialisation must not be able to throw.
std::chrono::steady_clock::rep g_deadline = 0;
bool g_timedOut = false;
bool g_cancelled = false;

}  // namespace

std::mutex& wasmRuntimeMutex() {
  static std::mutex mutex;
  return mutex;
}

void prepareWasmRuntime() {
  if (g_runtimeReady) return;
  wasm_rt_init();
  g_runtimeReady = true;
}

void armDeadline(std::chrono::steady_clock::duration budget) {
  g_deadline = (std::chrono::steady_clock::now() + budget).time_since_epoch().count();
  g_timedOut = false;
  g_cancelled = false;
  tavrin_wasm_fuel = kFuelPerCheck;
}

bool runTimedOut() {
  return g_timedOut;
}

bool runCancelled() {
  return g_cancelled;
}

}  // namespace tavrin::loader::dwg

extern "C" {

uint32_t tavrin_wasm_fuel = 1;

void tavrin_wasm_refuel(void) {
  // An abandoned load stops here too: the fuel runs out every few milliseconds of
  // conversion, well within the time a superseded request may keep the worker.
  if (tavrin::loader::cancelRequested()) {
    tavrin::loader::dwg::g_cancelled = true;
    wasm_rt_trap(WASM_RT_TRAP_EXHAUSTION);
  }
  if (std::chrono::steady_clock::now().time_since_epoch().count() >=
      tavrin::loader::dwg::g_deadline) {
    tavrin::loader::dwg::g_timedOut = true;
    wasm_rt_trap(WASM_RT_TRAP_EXHAUSTION);
  }
  tavrin_wasm_fuel = tavrin::loader::dwg::kFuelPerCheck;
}

}  // extern "C"
