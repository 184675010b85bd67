#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The sample drawings that ship with the program, written by the program's own generator
// so that no third-party file is needed: a small plan of a pumping station (AutoCAD 2000
// in windows-1250 and AutoCAD 2018 in UTF-8), a simple R12 drawing, and a large drawing
// for trying the speed. Deterministic: the same build writes the same bytes. Runs on the
// calling thread.
namespace tavrin::bench {

struct SampleDrawing {
  // The file name under "/samples/", in the order the start screen lists them.
  std::string file;
  std::string bytes;
};

[[nodiscard]] std::string pumpingStationR2000();
[[nodiscard]] std::string pumpingStation2018();
[[nodiscard]] std::string simpleR12();
[[nodiscard]] std::string largeDrawing2018();

// All four, in manifest order.
[[nodiscard]] std::vector<SampleDrawing> sampleDrawings();

// The manifest "/samples/index.json": a JSON list of {"file", "size"} records in the
// order given, sizes in bytes.
[[nodiscard]] std::string sampleManifest(const std::vector<SampleDrawing>& samples);

}  // namespace tavrin::bench
