#include "loader/dwg/dwg_import.h"

#include <array>
#include <cstdlib>
#include <exception>
#include <new>
#include <string_view>
#include <utility>

#include "loader/cancellation.h"
#include "loader/dwg/dwg_web_reader.h"

namespace tavrin::loader::dwg {

namespace {

// Shorter than this, the output cannot be a DXF file worth reading.
constexpr std::size_t kMinimumOutput = 32;

bool has(std::uint32_t flags, ReadFlag flag) {
  return (flags & static_cast<std::uint32_t>(flag)) != 0;
}

// Removes both files when the conversion ends, by whatever path.
class FileCleanup {
 public:
  explicit FileCleanup(LibreDwgModule& module) : m_module(module) {}
  ~FileCleanup() {
    m_module.removeFile(kInputPath);
    m_module.removeFile(kOutputPath);
  }
  FileCleanup(const FileCleanup&) = delete;
  FileCleanup& operator=(const FileCleanup&) = delete;

 private:
  LibreDwgModule& m_module;
};

LoadError internalLoadFailure(const ModuleFailure& failure) {
  return LoadError{"internal", "LibreDWG se nepodařilo načíst: " + failure.message};
}

LoadError insideModule(const std::string& message) {
  return LoadError{"corrupted", "LibreDWG: " + message};
}

struct FlagWarning {
  ReadFlag flag;
  std::string_view text;
};

constexpr std::array<FlagWarning, 7> kWarnings = {{
    {ReadFlag::WRONGCRC, "nesouhlasí kontrolní součet (CRC)"},
    {ReadFlag::NOTYETSUPPORTED, "část dat zatím není podporována"},
    {ReadFlag::UNHANDLEDCLASS, "neznámé třídy objektů"},
    {ReadFlag::INVALIDTYPE, "neplatný typ objektu"},
    {ReadFlag::INVALIDHANDLE, "neplatný odkaz (handle)"},
    {ReadFlag::INVALIDEED, "neplatná rozšířená data (EED)"},
    {ReadFlag::VALUEOUTOFBOUNDS, "hodnota mimo rozsah"},
}};

}  // namespace

std::string readFlagWarning(std::uint32_t flags) {
  std::string text;
  for (const auto& w : kWarnings) {
    if (!has(flags, w.flag)) continue;
    text += text.empty() ? "DWG načteno s výhradami: " : ", ";
    text += w.text;
  }
  if (!text.empty()) text += '.';
  return text;
}

std::expected<DwgConversion, ConversionFailure> convertDwg(LibreDwgModule& module,
                                                           const Bytes& dwg) {
  const FileCleanup cleanup(module);
  // A stale output must never pass for this conversion's.
  module.removeFile(kOutputPath);
  module.writeFile(kInputPath, dwg);
  const auto result = module.dwgToDxf();
  if (!result) return std::unexpected(result.error());
  const std::uint32_t flags = *result;
  if (has(flags, ReadFlag::OUTOFMEM)) return std::unexpected(LoadError{"tooLarge", {}});

  Bytes output = module.takeFile(kOutputPath).value_or(Bytes{});
  if (flags >= kCriticalThreshold || output.size() < kMinimumOutput) {
    std::string detail = "LibreDWG: chyba " + std::to_string(flags);
    if (output.empty()) detail += ", žádný výstup";
    return std::unexpected(LoadError{"corrupted", std::move(detail)});
  }
  DwgConversion conversion{std::move(output), {}, std::nullopt};
  if (auto warning = readFlagWarning(flags); !warning.empty()) {
    conversion.warnings.push_back(std::move(warning));
  }
  return conversion;
}

LibreDwgCache::LibreDwgCache(ModuleLoader loader) : m_loader(std::move(loader)) {}

CacheState LibreDwgCache::state() const {
  std::lock_guard lock(m_mutex);
  if (!m_load.valid()) return CacheState::empty;
  using namespace std::chrono_literals;
  return m_load.wait_for(0s) == std::future_status::ready ? CacheState::loaded
                                                          : CacheState::loading;
}

std::expected<std::shared_ptr<LibreDwgModule>, ModuleFailure> LibreDwgCache::loadLibreDwg() {
  std::promise<Loaded> promise;
  std::shared_future<Loaded> load;
  bool mine = false;
  {
    std::lock_guard lock(m_mutex);
    if (!m_load.valid()) {
      m_load = promise.get_future().share();
      mine = true;
    }
    load = m_load;
  }
  if (mine) {
    Loaded loaded;
    try {
      std::expected<std::unique_ptr<LibreDwgModule>, ModuleFailure> module =
          std::unexpected(ModuleFailure{"chybí zavaděč modulu"});
      if (m_loader) module = m_loader();
      if (module) {
        loaded = std::shared_ptr<LibreDwgModule>(std::move(*module));
      } else {
        loaded = std::unexpected(std::move(module.error()));
      }
    } catch (const std::bad_alloc&) {
      loaded = std::unexpected(ModuleFailure{"nedostatek paměti"});
    } catch (const std::exception& e) {
      loaded = std::unexpected(ModuleFailure{e.what()});
    }
    if (!loaded) {
      std::lock_guard lock(m_mutex);
      m_load = {};
    }
    promise.set_value(std::move(loaded));
  }
  return load.get();
}

void LibreDwgCache::forget(const std::shared_ptr<LibreDwgModule>& module) {
  std::lock_guard lock(m_mutex);
  if (!m_load.valid()) return;
  using namespace std::chrono_literals;
  if (m_load.wait_for(0s) != std::future_status::ready) return;
  const Loaded& current = m_load.get();
  if (current && *current == module) m_load = {};
}

LoadResult<DwgConversion> LibreDwgCache::convert(const Bytes& dwg) {
  auto module = loadLibreDwg();
  if (!module) return std::unexpected(internalLoadFailure(module.error()));

  std::string failure;
  try {
    std::lock_guard turn(m_conversion);
    auto converted = convertDwg(**module, dwg);
    if (converted) return std::move(*converted);
    if (auto* error = std::get_if<LoadError>(&converted.error())) {
      return std::unexpected(std::move(*error));
    }
    failure = std::get<ModuleFailure>(converted.error()).message;
  } catch (const std::bad_alloc&) {
    failure = "nedostatek paměti";
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "neznámá chyba";
  }
  // An abandoned conversion says nothing about the module, which is kept for the next one.
  if (!loader::cancelRequested()) forget(*module);
  return std::unexpected(insideModule(failure));
}

DwgConverter makeDwgConverter(ModuleLoader loader) {
  auto cache = std::make_shared<LibreDwgCache>(std::move(loader));
  return [cache](const Bytes& dwg) { return cache->convert(dwg); };
}

DwgConverter makeDwgConverter(ModuleLimits limits) {
  return makeDwgConverter([limits] { return loadWasmModule(limits); });
}

DwgConverter makeWebDwgConverter(ModuleLimits limits) {
#ifdef TAVRIN_DWG_NEXT
  return [limits](const Bytes& dwg) -> LoadResult<DwgConversion> {
    auto drawing = readDwgWeb(dwg, limits);
    if (!drawing) return std::unexpected(std::move(drawing.error()));
    DwgConversion conversion;
    conversion.drawing = std::move(*drawing);
    return conversion;
  };
#else
  return makeDwgConverter(limits);
#endif
}

DwgConverter makeDefaultDwgConverter() {
  const char* engine = std::getenv("TAVRIN_DWG_ENGINE");
  if (engine != nullptr && std::string_view(engine) == "dwg2dxf") return makeDwgConverter();
  return makeWebDwgConverter();
}

}  // namespace tavrin::loader::dwg
