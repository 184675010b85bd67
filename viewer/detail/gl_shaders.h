#pragma once

#include <string>

// GLSL 330 sources of the renderer's programs. The arithmetic is fixed: colour resolution
// (alpha below 0.5 or monochrome gives uFg, a colour too close to the surface it is drawn
// on moves its lightness), and the expansion of segments to quads in device pixels with square
// ends: thin ones one pixel wide, wide ones at their lineweight, points of at least 3 pixels.
// Attribute locations are bound in the source so that vertex arrays can be set up before a program
// is in use.
namespace tavrin::viewer::detail {

// The scene's legibility rule (scene::legibleColor) on the GPU, so that a theme switch
// changes two uniforms and rebuilds nothing: uBgLum is the relative luminance of the
// surface, uMinContrast the least WCAG contrast ratio a colour is drawn at. A colour below
// it keeps its hue and saturation and moves its HSL lightness, by the same halvings and
// 8-bit rounding as the scene's rule. Shared by the vertex programs, which put it between
// their version line and their own body.
inline constexpr const char* kResolveColor = R"(
uniform vec3 uFg;
uniform float uMono;
uniform float uBgLum;
uniform float uMinContrast;
float luminance(vec3 c) {
  vec3 lin = mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(vec3(0.04045), c));
  return dot(lin, vec3(0.2126, 0.7152, 0.0722));
}
float contrastTo(float l) {
  return (max(l, uBgLum) + 0.05) / (min(l, uBgLum) + 0.05);
}
vec3 atLightness(vec3 offset, float l) {
  vec3 c = clamp(vec3(l) + offset * (1.0 - abs(2.0 * l - 1.0)), 0.0, 1.0);
  return floor(c * 255.0 + 0.5) / 255.0;
}
bool reaches(vec3 c, bool lighten) {
  float l = luminance(c);
  return (lighten ? l > uBgLum : l < uBgLum) && contrastTo(l) >= uMinContrast;
}
vec3 resolveColor(vec4 c) {
  if (c.a < 0.5 || uMono > 0.5) return uFg;
  if (contrastTo(luminance(c.rgb)) >= uMinContrast) return c.rgb;
  bool lighten = uBgLum < sqrt(1.05 * 0.05) - 0.05;
  float hi = max(c.r, max(c.g, c.b));
  float lo = min(c.r, min(c.g, c.b));
  float light = 0.5 * (hi + lo);
  float span = 1.0 - abs(2.0 * light - 1.0);
  vec3 offset = span > 1e-6 ? (c.rgb - vec3(light)) / span : vec3(0.0);
  float good = lighten ? 1.0 : 0.0;
  float bad = light;
  if (!reaches(atLightness(offset, good), lighten)) return atLightness(offset, good);
  for (int i = 0; i < 24; ++i) {
    float mid = 0.5 * (good + bad);
    if (reaches(atLightness(offset, mid), lighten)) good = mid; else bad = mid;
  }
  return atLightness(offset, good);
}
)";

inline std::string withResolveColor(const char* body) {
  return std::string("#version 330 core\n") + kResolveColor + body;
}

inline constexpr const char* kBasicVertexBody = R"(
uniform mat4 modelViewMatrix;
uniform mat4 projectionMatrix;
layout(location = 0) in vec2 position;
layout(location = 1) in vec4 color;
out vec3 vColor;
void main() {
  vColor = resolveColor(color);
  gl_Position = projectionMatrix * modelViewMatrix * vec4(position, 0.0, 1.0);
}
)";

// Thin segments are drawn from GL lines, but as quads one device pixel wide with caps of
// half a pixel, made by the geometry program below. GL lines leave out a segment that
// crosses no pixel's centre diamond, so a chain of segments shorter than a pixel (a finely
// flattened outline seen from afar, a stroke font's full stop) broke up or vanished, and
// multisampled GL lines lost a whole edge lying a hair off a pixel row's centre. A quad one
// pixel wide covers the pixel centres along its path, and the caps close the joints.
// Exports (uThinLw) widen each quad to its lineweight in millimetres, still at least one
// pixel, so that no weight jumps between thin and wide; without a weight buffer the
// attribute reads 0 and every quad is one pixel.
inline constexpr const char* kThinVertexBody = R"(
uniform mat4 modelViewMatrix;
uniform mat4 projectionMatrix;
layout(location = 0) in vec2 position;
layout(location = 1) in vec4 color;
layout(location = 2) in float lineweight;
out vec3 gColor;
out float gLineweight;
void main() {
  gColor = resolveColor(color);
  gLineweight = lineweight;
  gl_Position = projectionMatrix * modelViewMatrix * vec4(position, 0.0, 1.0);
}
)";

inline constexpr const char* kThinGeometryShader = R"(#version 330 core
layout(lines) in;
layout(triangle_strip, max_vertices = 4) out;
uniform vec2 uResolution;
uniform float uPxPerMm;
uniform float uThinLw;
in vec3 gColor[];
in float gLineweight[];
out vec3 vColor;
void main() {
  vec4 ca = gl_in[0].gl_Position;
  vec4 cb = gl_in[1].gl_Position;
  vec2 halfRes = 0.5 * uResolution;
  vec2 sa = (ca.xy / ca.w) * halfRes;
  vec2 sb = (cb.xy / cb.w) * halfRes;
  vec2 d = sb - sa;
  float len = length(d);
  float w = uThinLw > 0.5 ? max(1.0, gLineweight[0] * uPxPerMm) : 1.0;
  vec2 along = 0.5 * w * (len > 1e-6 ? d / len : vec2(1.0, 0.0));
  vec2 across = vec2(-along.y, along.x);
  float z = ca.z / ca.w;
  vColor = gColor[0];
  gl_Position = vec4((sa - along - across) / halfRes, z, 1.0);
  EmitVertex();
  gl_Position = vec4((sa - along + across) / halfRes, z, 1.0);
  EmitVertex();
  gl_Position = vec4((sb + along - across) / halfRes, z, 1.0);
  EmitVertex();
  gl_Position = vec4((sb + along + across) / halfRes, z, 1.0);
  EmitVertex();
  EndPrimitive();
}
)";

inline constexpr const char* kWideVertexBody = R"(
uniform mat4 modelViewMatrix;
uniform mat4 projectionMatrix;
uniform vec2 uResolution;
uniform float uPxPerMm;
uniform float uShowLw;
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 aA;
layout(location = 2) in vec2 aB;
layout(location = 3) in vec4 aColor;
layout(location = 4) in float aWidth;
out vec3 vColor;
void main() {
  vColor = resolveColor(aColor);
  vec4 ca = projectionMatrix * modelViewMatrix * vec4(aA, 0.0, 1.0);
  vec4 cb = projectionMatrix * modelViewMatrix * vec4(aB, 0.0, 1.0);
  vec2 halfRes = 0.5 * uResolution;
  vec2 sa = (ca.xy / ca.w) * halfRes;
  vec2 sb = (cb.xy / cb.w) * halfRes;
  vec2 d = sb - sa;
  float len = length(d);
  vec2 dir = len > 1e-6 ? d / len : vec2(1.0, 0.0);
  vec2 nrm = vec2(-dir.y, dir.x);
  float w = uShowLw > 0.5 ? max(1.0, aWidth * uPxPerMm) : 1.0;
  if (len <= 1e-6) w = max(w, 3.0);
  float t = position.x;
  float side = position.y;
  float halfW = w / 2.0;
  vec2 p = sa + (sb - sa) * t + dir * (2.0 * t - 1.0) * halfW + nrm * side * halfW;
  gl_Position = vec4(p / halfRes, ca.z / ca.w, 1.0);
}
)";

inline constexpr const char* kColorFragmentShader = R"(#version 330 core
uniform float uOpacity;
in vec3 vColor;
out vec4 fragColor;
void main() {
  fragColor = vec4(vColor, uOpacity);
}
)";

// The paper sheet: one flat colour, unaffected by monochrome output.
inline constexpr const char* kFlatVertexShader = R"(#version 330 core
uniform mat4 modelViewMatrix;
uniform mat4 projectionMatrix;
layout(location = 0) in vec2 position;
void main() {
  gl_Position = projectionMatrix * modelViewMatrix * vec4(position, 0.0, 1.0);
}
)";

inline constexpr const char* kFlatFragmentShader = R"(#version 330 core
uniform vec3 uColor;
out vec4 fragColor;
void main() {
  fragColor = vec4(uColor, 1.0);
}
)";

inline std::string basicVertexShader() {
  return withResolveColor(kBasicVertexBody);
}
inline std::string thinVertexShader() {
  return withResolveColor(kThinVertexBody);
}
inline std::string wideVertexShader() {
  return withResolveColor(kWideVertexBody);
}

// Each wide segment is drawn as six vertices of this quad: (t along the segment, side).
inline constexpr float kTemplateQuad[12] = {0, -1, 1, -1, 1, 1, 0, -1, 1, 1, 0, 1};

}  // namespace tavrin::viewer::detail
