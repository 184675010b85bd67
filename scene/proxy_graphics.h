// The graphics metafile an entity of an absent add-on carries for viewers without it: a
// header (byte size, command count), then commands, each with its byte size and type.
// Decoded into flat primitives in the entity's own coordinates; a damaged stream keeps
// what came before the damage and says so.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tavrin::scene {

enum class ProxyPrimitiveKind : std::uint8_t { Path, Arc, Text };

// The drawing state a primitive is drawn in: what the metafile's colour and lineweight
// commands set (none: the entity's own).
struct ProxyPen {
  std::optional<std::int32_t> color;
  std::optional<std::int32_t> trueColor;
  std::optional<std::int32_t> lineweight;
  friend bool operator==(const ProxyPen&, const ProxyPen&) = default;
};

struct ProxyPrimitive {
  ProxyPrimitiveKind kind = ProxyPrimitiveKind::Path;
  ProxyPen pen;
  // Path: x0, y0, x1, y1, …
  std::vector<double> points;
  bool closed = false;
  // Arc (a circle sweeps 2π) and Text (its insertion point, height and angle).
  double x = 0, y = 0, radius = 0, start = 0, sweep = 0;
  double height = 0, angle = 0;
  std::string text;
};

struct ProxyGraphics {
  std::vector<ProxyPrimitive> primitives;
  // Commands read and those of a type not drawn (skipped by their size).
  std::size_t commands = 0;
  std::size_t skipped = 0;
  // Set when the stream ended inside a command or a command's size was impossible.
  bool damaged = false;
};

// Never reads past `bytes`; every count is checked against what is left of its command.
ProxyGraphics decodeProxyGraphics(std::span<const std::uint8_t> bytes);

}  // namespace tavrin::scene
