#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The sample drawings that ship inside the program, as the start screen lists them.
namespace tavrin::app {

// Where the program's own assets are fetched from: the fetcher serves "qrc:" addresses
// from the executable, and a recent entry with such an address is of the kind "url".
inline constexpr std::string_view kSampleManifestAddress = "qrc:/samples/index.json";

struct SampleEntry {
  // The file name under "/samples/".
  std::string file;
  // Bytes.
  std::int64_t size = 0;
  friend bool operator==(const SampleEntry&, const SampleEntry&) = default;
};

// The manifest's records in list order. Text that is not a JSON list gives an empty list;
// records without a plain file name (no folder, no "..") or with a negative or
// non-numeric size are left out, so a damaged manifest can never point outside
// "/samples/".
[[nodiscard]] std::vector<SampleEntry> parseSampleManifest(std::string_view json);

// The address that opens a sample: "qrc:/samples/" and the file name.
[[nodiscard]] std::string sampleAddress(std::string_view file);

}  // namespace tavrin::app
