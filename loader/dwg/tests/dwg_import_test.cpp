#include "loader/dwg/dwg_import.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "loader/dwg/tests/load_error_printer.h"

namespace tavrin::loader::dwg {
namespace {

Bytes bytesOfSize(std::size_t n, std::uint8_t fill = 'x') {
  return Bytes(n, fill);
}

// What the double saw of the conversions run on it.
struct FakeLog {
  int loads = 0;
  std::vector<Bytes> inputsSeen;
  bool outputPresentAtRun = false;
  // The file system of the latest module; shared so that it outlives a discarded module.
  std::shared_ptr<std::map<std::string, Bytes>> files;
};

// How the double answers a run: result flags or a failure inside the module, the output
// it writes (none: no file), or an exception.
struct Script {
  std::expected<std::uint32_t, ModuleFailure> result = 0u;
  std::optional<Bytes> output = bytesOfSize(200);
  bool throws = false;
};

class FakeModule final : public LibreDwgModule {
 public:
  FakeModule(std::shared_ptr<const Script> script, FakeLog& log)
      : m_script(std::move(script)), m_log(log) {
    m_log.files = m_files;
  }

  void writeFile(std::string_view path, const Bytes& bytes) override {
    (*m_files)[std::string(path)] = bytes;
  }
  [[nodiscard]] bool exists(std::string_view path) const override {
    return m_files->contains(std::string(path));
  }
  std::optional<Bytes> takeFile(std::string_view path) override {
    const auto it = m_files->find(std::string(path));
    if (it == m_files->end()) return std::nullopt;
    Bytes bytes = std::move(it->second);
    m_files->erase(it);
    return bytes;
  }
  void removeFile(std::string_view path) noexcept override { m_files->erase(std::string(path)); }

  std::expected<std::uint32_t, ModuleFailure> dwgToDxf() override {
    const auto input = m_files->find(std::string(kInputPath));
    m_log.inputsSeen.push_back(input == m_files->end() ? Bytes{} : input->second);
    m_log.outputPresentAtRun = exists(kOutputPath);
    if (m_script->throws) throw std::runtime_error("nečekaná výjimka modulu");
    if (m_script->output) (*m_files)[std::string(kOutputPath)] = *m_script->output;
    return m_script->result;
  }

 private:
  std::shared_ptr<const Script> m_script;
  FakeLog& m_log;
  std::shared_ptr<std::map<std::string, Bytes>> m_files =
      std::make_shared<std::map<std::string, Bytes>>();
};

// A loader of doubles that all follow `script`, which a test may change between
// conversions.
ModuleLoader fakeLoader(std::shared_ptr<Script> script, FakeLog& log) {
  return [script, &log]() -> std::expected<std::unique_ptr<LibreDwgModule>, ModuleFailure> {
    ++log.loads;
    return std::make_unique<FakeModule>(script, log);
  };
}

const Bytes kDwg = {'A', 'C', '1', '0', '1', '5', 0, 1, 2, 3, 0xff};

using Warnings = std::vector<std::string>;

struct FlagCase {
  const char* name;
  std::uint32_t flags;
  std::optional<std::size_t> outputSize;  // none: LibreDWG writes no file
  bool staleOutput;                       // an output file is left over from before the run
  std::variant<LoadError, Warnings> expected;
};

TEST(DwgImport, ResultFlagsDecideBetweenDxfWarningsAndErrors) {
  const auto corrupted = [](std::string detail) { return LoadError{"corrupted", detail}; };
  const std::vector<FlagCase> cases = {
      {"clean result", 0, 200, false, Warnings{}},
      {"unhandled class and invalid handle", 20, 200, false,
       Warnings{"DWG načteno s výhradami: neznámé třídy objektů, neplatný odkaz (handle)."}},
      {"all seven warning flags, in table order", 127, 200, false,
       Warnings{"DWG načteno s výhradami: nesouhlasí kontrolní součet (CRC), část dat zatím "
                "není podporována, neznámé třídy objektů, neplatný typ objektu, neplatný "
                "odkaz (handle), neplatná rozšířená data (EED), hodnota mimo rozsah."}},
      {"out of memory with other bits, output present", 8192 | 2048 | 20, 200, false,
       LoadError{"tooLarge", ""}},
      {"out of memory alone, no output", 8192, std::nullopt, false, LoadError{"tooLarge", ""}},
      {"critical with a warning bit", 2052, 200, false, corrupted("LibreDWG: chyba 2052")},
      {"exactly the critical threshold", 128, 200, false, corrupted("LibreDWG: chyba 128")},
      {"critical without output", 320, std::nullopt, false,
       corrupted("LibreDWG: chyba 320, žádný výstup")},
      {"success without output", 0, std::nullopt, false,
       corrupted("LibreDWG: chyba 0, žádný výstup")},
      {"success with an empty output file", 0, 0, false,
       corrupted("LibreDWG: chyba 0, žádný výstup")},
      {"success with 10 bytes", 0, 10, false, corrupted("LibreDWG: chyba 0")},
      {"warnings with 31 bytes", 20, 31, false, corrupted("LibreDWG: chyba 20")},
      {"32 bytes are enough", 0, 32, false, Warnings{}},
      {"an earlier run's output is not taken for this one's", 0, std::nullopt, true,
       corrupted("LibreDWG: chyba 0, žádný výstup")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeLog log;
    auto script = std::make_shared<Script>();
    script->result = c.flags;
    script->output =
        c.outputSize ? std::optional<Bytes>(bytesOfSize(*c.outputSize, '0')) : std::nullopt;
    LibreDwgCache cache(fakeLoader(script, log));
    ASSERT_TRUE(cache.loadLibreDwg().has_value());
    if (c.staleOutput) (*log.files)[std::string(kOutputPath)] = bytesOfSize(500);

    const auto result = cache.convert(kDwg);

    if (const auto* error = std::get_if<LoadError>(&c.expected)) {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error(), *error);
    } else {
      ASSERT_TRUE(result.has_value()) << result.error().message();
      EXPECT_EQ(result->dxf, *script->output);
      EXPECT_EQ(result->warnings, std::get<Warnings>(c.expected));
    }
    ASSERT_EQ(log.inputsSeen.size(), 1u);
    EXPECT_EQ(log.inputsSeen[0], kDwg);
    EXPECT_FALSE(log.outputPresentAtRun);
    EXPECT_TRUE(log.files->empty()) << "both in-memory files are removed after the run";
    EXPECT_EQ(cache.state(), CacheState::loaded) << "a classified result keeps the module";
    EXPECT_EQ(log.loads, 1);
  }
}

struct ModuleOutcomeCase {
  const char* name;
  Script script;
  std::optional<LoadError> error;
  bool moduleKept;
};

TEST(DwgImport, OnlyFailuresInsideTheModuleDiscardIt) {
  const std::vector<ModuleOutcomeCase> cases = {
      {"success", Script{}, std::nullopt, true},
      {"classified failure", Script{2052u, bytesOfSize(200), false},
       LoadError{"corrupted", "LibreDWG: chyba 2052"}, true},
      {"trap inside the module",
       Script{std::unexpected(ModuleFailure{"Out-of-bounds access in linear memory or a table"}),
              std::nullopt, false},
       LoadError{"corrupted", "LibreDWG: Out-of-bounds access in linear memory or a table"}, false},
      {"exception from the module", Script{0u, bytesOfSize(200), true},
       LoadError{"corrupted", "LibreDWG: nečekaná výjimka modulu"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeLog log;
    auto script = std::make_shared<Script>(c.script);
    LibreDwgCache cache(fakeLoader(script, log));

    const auto first = cache.convert(kDwg);
    if (c.error) {
      ASSERT_FALSE(first.has_value());
      EXPECT_EQ(first.error(), *c.error);
    } else {
      EXPECT_TRUE(first.has_value());
    }
    EXPECT_TRUE(log.files->empty()) << "both in-memory files are removed after the run";
    EXPECT_EQ(cache.state(), c.moduleKept ? CacheState::loaded : CacheState::empty);

    *script = Script{};
    EXPECT_TRUE(cache.convert(kDwg).has_value()) << "the next file converts";
    EXPECT_EQ(log.loads, c.moduleKept ? 1 : 2);
  }
}

TEST(DwgImport, FailedLoadIsReportedAndRetriedOnTheNextFile) {
  FakeLog log;
  auto script = std::make_shared<Script>();
  bool failNext = true;
  LibreDwgCache* cachePtr = nullptr;
  std::optional<CacheState> stateWhileLoading;
  LibreDwgCache cache([&]() -> std::expected<std::unique_ptr<LibreDwgModule>, ModuleFailure> {
    ++log.loads;
    stateWhileLoading = cachePtr->state();
    if (failNext) {
      failNext = false;
      return std::unexpected(ModuleFailure{"paměť nelze vyhradit"});
    }
    return std::make_unique<FakeModule>(script, log);
  });
  cachePtr = &cache;
  EXPECT_EQ(cache.state(), CacheState::empty);

  const auto failed = cache.convert(kDwg);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(),
            (LoadError{"internal", "LibreDWG se nepodařilo načíst: paměť nelze vyhradit"}));
  EXPECT_EQ(stateWhileLoading, CacheState::loading);
  EXPECT_EQ(cache.state(), CacheState::empty);

  EXPECT_TRUE(cache.convert(kDwg).has_value());
  EXPECT_TRUE(cache.convert(kDwg).has_value());
  EXPECT_EQ(log.loads, 2) << "retried once after the failure, then kept";
  EXPECT_EQ(cache.state(), CacheState::loaded);
}

TEST(DwgImport, ConvertersOfDifferentWorkersHaveTheirOwnModules) {
  FakeLog log;
  auto script = std::make_shared<Script>();
  const DwgConverter first = makeDwgConverter(fakeLoader(script, log));
  const DwgConverter second = makeDwgConverter(fakeLoader(script, log));
  EXPECT_TRUE(first(kDwg).has_value());
  EXPECT_TRUE(first(kDwg).has_value());
  EXPECT_TRUE(second(kDwg).has_value());
  EXPECT_EQ(log.loads, 2);
}

}  // namespace
}  // namespace tavrin::loader::dwg
