#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/app/ports.h"

// The measure tool's rules on plain values: the points clicked so far in one mode, when a
// measurement is complete, and what it reads. Qt-free.
namespace tavrin::app {

enum class MeasureMode : std::uint8_t { distance, length, area, angle };

struct MeasureSession {
  MeasureMode mode = MeasureMode::distance;
  // Layout coordinates, in the order clicked.
  std::vector<WorldPoint> points;
  // The measurement is complete: the next point starts a new one.
  bool done = false;
  friend bool operator==(const MeasureSession&, const MeasureSession&) = default;
};

// Adds a clicked point: a distance is done after two, an angle after three (vertex
// second); a length or an area goes on until `finishMeasure`.
void addMeasurePoint(MeasureSession& session, WorldPoint point);
// Ends a length or an area (Enter, a double click) once it has a value; nothing otherwise.
void finishMeasure(MeasureSession& session);
// The next mode, in the order distance, length, area, angle; starts the measurement over.
void nextMeasureMode(MeasureSession& session);

// The value so far: a distance or a length in drawing units, an area in square units, an
// angle in degrees; none before enough points (two, two, three, three).
[[nodiscard]] std::optional<double> measureValue(const MeasureSession& session);
// The status bar's text in Czech: the mode and its value in the drawing's units
// (`insUnits`) with a decimal comma, or what to click next.
[[nodiscard]] std::string measureText(const MeasureSession& session, int insUnits);

}  // namespace tavrin::app
