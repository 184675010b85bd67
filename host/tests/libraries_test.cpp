#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

// The About dialog's library list (assets/libraries.json) against what the executable
// really imports: a shared library linked but not listed, or listed but no longer loaded,
// fails here. Statically built parts are checked by the build itself.
namespace {

// The C and C++ runtimes, the sanitizers and the system's GL dispatch come with the
// platform, not with the program.
constexpr std::array kPlatform{"libc.so",   "libm.so",    "libstdc++", "libgcc_s", "ld-linux",
                               "libasan",   "libubsan",   "libtsan",   "libGL",    "libEGL",
                               "libOpenGL", "libpthread", "libdl",     "librt"};

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// What `command` prints, line by line.
std::vector<std::string> outputLines(const std::string& command) {
  std::vector<std::string> lines;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return lines;
  char line[512];
  while (std::fgets(line, sizeof line, pipe.get())) lines.emplace_back(line);
  return lines;
}

// Every shared library the program loads, through its own imports or theirs ("ldd").
std::set<std::string> loadedLibraries(const std::string& executable) {
  std::set<std::string> names;
  for (const std::string& line : outputLines("ldd '" + executable + "'")) {
    const auto first = line.find_first_not_of(" \t");
    if (first == std::string::npos) continue;
    names.emplace(line.substr(first, line.find_first_of(" \t\n", first) - first));
  }
  return names;
}

std::set<std::string> importedLibraries(const std::string& executable) {
  std::set<std::string> names;
  for (const std::string& line : outputLines("readelf -d '" + executable + "'")) {
    const std::string_view text(line);
    if (text.find("(NEEDED)") == std::string_view::npos) continue;
    const auto open = text.find('[');
    const auto close = text.find(']', open);
    if (open != std::string_view::npos && close != std::string_view::npos) {
      names.emplace(text.substr(open + 1, close - open - 1));
    }
  }
  return names;
}

TEST(AboutLibraries, ListExactlyTheSharedLibrariesTheProgramImports) {
  std::ifstream file(TAVRIN_LIBRARIES_JSON);
  ASSERT_TRUE(file) << TAVRIN_LIBRARIES_JSON;
  const auto list = nlohmann::json::parse(file);
  std::set<std::string> listed;
  for (const auto& entry : list) {
    const auto& linked = entry.at("linked");
    if (!linked.contains("shared")) continue;
    for (const auto& prefix : linked.at("shared")) listed.insert(prefix.get<std::string>());
  }
  const std::set<std::string> imported = importedLibraries(TAVRIN_EXECUTABLE);
  ASSERT_FALSE(imported.empty()) << "readelf could not read " << TAVRIN_EXECUTABLE;

  for (const std::string& library : imported) {
    bool known = false;
    for (const char* platform : kPlatform) known = known || startsWith(library, platform);
    for (const std::string& prefix : listed) known = known || startsWith(library, prefix + ".so");
    EXPECT_TRUE(known) << library << " is linked but not in the About list";
  }
  // A listed library may come in through another one: at -O3 the linker drops the direct
  // import of libQt6OpenGL, which libQt6OpenGLWidgets still loads.
  const std::set<std::string> loaded = loadedLibraries(TAVRIN_EXECUTABLE);
  for (const std::string& prefix : listed) {
    bool found = false;
    for (const std::string& library : loaded) found = found || startsWith(library, prefix + ".so");
    EXPECT_TRUE(found) << prefix << " is in the About list but not loaded";
  }
}

}  // namespace
