/*
 * Turns clicked points into a measured value and the line of text that shows it. The state lives
 * wholly in the caller's MeasureSession: adding points fills it, and measureValue works out the
 * result afresh from it on each call. Both the finishing rule and the text ask measureValue, so a
 * measurement without enough points can neither be ended nor shown as a number. The geometry comes
 * from scene::measure, the wording and the decimal comma from the catalogue.
 */
#include "ui/app/measure_tool.h"

#include <cmath>
#include <numbers>
#include <span>

#include "scene/measure.h"
#include "ui/i18n/catalogue.h"

namespace tavrin::app {

namespace {

std::vector<scene::Vec2> vecs(const std::vector<WorldPoint>& points) {
  std::vector<scene::Vec2> out;
  out.reserve(points.size());
  for (const WorldPoint& p : points) out.push_back({p.x, p.y});
  return out;
}

std::size_t pointsNeeded(MeasureMode mode) {
  return mode == MeasureMode::area || mode == MeasureMode::angle ? 3 : 2;
}

std::string modeKey(MeasureMode mode) {
  switch (mode) {
    case MeasureMode::distance: return "measure.distance";
    case MeasureMode::length: return "measure.length";
    case MeasureMode::area: return "measure.area";
    case MeasureMode::angle: return "measure.angle";
  }
  return "measure.distance";
}

// Six significant digits, trailing zeros dropped.
std::string numberText(double v) {
  const double magnitude = std::abs(v);
  int digits = 0;
  if (magnitude >= 1) {
    // For 1234.5 the logarithm's floor is 3, so two decimals; from a million up the difference is
    // negative and max keeps it at none.
    digits = std::max(0, 5 - static_cast<int>(std::floor(std::log10(magnitude))));
  } else if (magnitude > 0) {
    // For 0.01234 the floor is -2, so seven decimals.
    digits = std::min(12, 5 - static_cast<int>(std::floor(std::log10(magnitude))));
  }
  std::string text = i18n::decimalText(v, std::clamp(digits, 0, 12));
  // Without a comma the zeros belong to the whole part: stripping them would turn 1200000 into 12.
  if (text.find(',') != std::string::npos) {
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == ',') text.pop_back();
  }
  return text;
}

}  // namespace

void addMeasurePoint(MeasureSession& session, WorldPoint point) {
  // Tested before the reset below, so a bad point cannot wipe a finished measurement.
  if (!std::isfinite(point.x) || !std::isfinite(point.y)) return;
  if (session.done) {
    session.points.clear();
    session.done = false;
  }
  session.points.push_back(point);
  const bool fixedCount =
      session.mode == MeasureMode::distance || session.mode == MeasureMode::angle;
  // For a length or an area the needed count is only a minimum, so more points may follow.
  if (fixedCount && session.points.size() >= pointsNeeded(session.mode)) session.done = true;
}

void finishMeasure(MeasureSession& session) {
  if (measureValue(session)) session.done = true;
}

void nextMeasureMode(MeasureSession& session) {
  // The 4 must equal the number of modes; angle (3) wraps to distance (0).
  const auto next = (static_cast<int>(session.mode) + 1) % 4;
  session = MeasureSession{static_cast<MeasureMode>(next), {}, false};
}

std::optional<double> measureValue(const MeasureSession& session) {
  // Guards the fixed indexes below.
  if (session.points.size() < pointsNeeded(session.mode)) return std::nullopt;
  const std::vector<scene::Vec2> p = vecs(session.points);
  switch (session.mode) {
    case MeasureMode::distance: return scene::measure::distance(p[0], p[1]);
    case MeasureMode::length: return scene::measure::pathLength(p);
    case MeasureMode::area: return scene::measure::polygonArea(p);
    case MeasureMode::angle:
      return scene::measure::angle(p[0], p[1], p[2]) * 180.0 / std::numbers::pi;
  }
  return std::nullopt;
}

std::string measureText(const MeasureSession& session, int insUnits) {
  const std::string mode = i18n::messageText(modeKey(session.mode));
  const std::optional<double> value = measureValue(session);
  if (!value) {
    return mode + ": " +
           i18n::messageText(session.points.empty() ? "measure.pickFirst" : "measure.pickNext");
  }
  std::string text = mode + ": " + numberText(*value);
  // Returns before the unit, as degrees do not depend on the drawing's units.
  if (session.mode == MeasureMode::angle) return text + "°";
  const std::string unit = i18n::messageText("status.units." + std::to_string(insUnits), {}, "");
  if (!unit.empty()) text += " " + unit + (session.mode == MeasureMode::area ? "²" : "");
  if (!session.done) text += " – " + i18n::messageText("measure.finishHint");
  return text;
}

}  // namespace tavrin::app
