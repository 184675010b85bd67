/* Force-included into the translated LibreDWG module. The translation step puts a
 * TAVRIN_WASM_TICK() on every loop back-edge and function entry; once the budget runs out
 * the host's refuel hook looks at the clock and either grants more or traps, so a damaged
 * file that sends LibreDWG into an endless loop still ends. A plain counter keeps the
 * common path to one decrement and branch; the clock is read once per budget. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

extern uint32_t tavrin_wasm_fuel;
void tavrin_wasm_refuel(void);

#ifdef __cplusplus
}
#endif

#define TAVRIN_WASM_TICK()                              \
  do {                                                  \
    if (__builtin_expect(--tavrin_wasm_fuel == 0, 0)) { \
      tavrin_wasm_refuel();                             \
    }                                                   \
  } while (0)
