#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

#include "loader/dwg/emval.h"
#include "loader/dwg/module_limits.h"
#include "loader/load_error.h"

namespace tavrin::loader::dwg {

// A call into the module that did not return normally: a trap, an abort, a C++ exception
// inside it, the time bound, a cancelled load, or glue that could not go on.
class WebCallFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One run of the libredwg-web module (LibreDWG read through embind), on a fresh instance.
// Every call is guarded on its own: a trap ends that call with WebCallFailed and leaves
// the instance unusable, so that every later call fails too.
class LibreDwgWeb {
 public:
  // An argument as the function's declared type takes it: integers, enums, booleans and
  // pointers as uint32_t, floats as double, 64-bit integers as uint64_t, std::string as text.
  using Arg = std::variant<std::uint32_t, double, std::uint64_t, std::string_view>;

  virtual ~LibreDwgWeb() = default;

  // Calls the function the module registered as `name` with as many arguments as given.
  virtual emval::Value call(std::string_view name, std::initializer_list<Arg> args) = 0;
  // A property of a bound class's object (dwg_point_3d's x, y, z ...).
  virtual emval::Value classProperty(const emval::ClassInstance& object, std::string_view name) = 0;
  // Raw reads of the module's memory for the arrays LibreDWG keeps there; none outside it.
  [[nodiscard]] virtual std::optional<double> loadDouble(std::uint32_t addr) const = 0;
  [[nodiscard]] virtual std::optional<std::uint32_t> loadU32(std::uint32_t addr) const = 0;
  [[nodiscard]] virtual std::optional<std::string> loadCString(std::uint32_t addr) const = 0;
};

// How a run ended when it did not end normally.
struct WebRunFailure {
  std::string message;
  // The module needed more memory than the cap allows (LibreDWG's OUTOFMEM).
  bool outOfMemory = false;
  // The fresh instance could not be set up: nothing of the drawing was read yet.
  bool notStarted = false;
};

// Runs `body` on a fresh instance of the module with `dwg` as the file "/a.dwg" of its
// file system, under the process-wide lock of translated modules and the time bound of
// `limits` (a base plus a share per MiB of the drawing). WebCallFailed (and bad_alloc)
// thrown from `body` end the run with the reason.
std::expected<void, WebRunFailure> runLibreDwgWeb(const Bytes& dwg, const ModuleLimits& limits,
                                                  const std::function<void(LibreDwgWeb&)>& body);

// The name of the drawing in the module's file system.
inline constexpr std::string_view kWebInputPath = "/a.dwg";

}  // namespace tavrin::loader::dwg
