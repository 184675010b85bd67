#include "scene/affine.h"

#include <algorithm>
#include <cmath>

namespace tavrin::scene {

Affine compose(const Affine& first, const Affine& second) noexcept {
  const Affine& p = first;
  const Affine& q = second;
  return {p.a * q.a + p.c * q.b, p.b * q.a + p.d * q.b,       p.a * q.c + p.c * q.d,
          p.b * q.c + p.d * q.d, p.a * q.e + p.c * q.f + p.e, p.b * q.e + p.d * q.f + p.f};
}

Affine translation(double tx, double ty) noexcept {
  return {1, 0, 0, 1, tx, ty};
}

Affine rotation(double theta) noexcept {
  const double cs = std::cos(theta);
  const double sn = std::sin(theta);
  return {cs, sn, -sn, cs, 0, 0};
}

Affine scaling(double sx, double sy) noexcept {
  return {sx, 0, 0, sy, 0, 0};
}

Affine shearing(double phi) noexcept {
  return {1, 0, std::tan(phi), 1, 0, 0};
}

double meanScale(const Affine& m) noexcept {
  const double det = std::abs(m.a * m.d - m.b * m.c);
  // A collapsed or corrupt transform must not turn a tolerance into 0 or NaN downstream.
  if (det == 0 || std::isnan(det)) return 1;
  return std::sqrt(det);
}

std::optional<Affine> ocsMatrix(const std::optional<loader::Point3>& extrusion,
                                double elevation) noexcept {
  if (!extrusion) return std::nullopt;
  double nx = extrusion->x;
  double ny = extrusion->y;
  double nz = extrusion->z;
  // A corrupt direction has no meaningful plane; the world plane is the least surprising.
  if (!std::isfinite(nx) || !std::isfinite(ny) || !std::isfinite(nz)) return std::nullopt;

  // Scaling by the largest component first keeps both 1e300 and 1e-300 components from
  // overflowing or vanishing when squared.
  const double big = std::max({std::abs(nx), std::abs(ny), std::abs(nz)});
  if (big > 0) {
    nx /= big;
    ny /= big;
    nz /= big;
    const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
    nx /= len;
    ny /= len;
    nz /= len;
  }

  constexpr double kAlongZ = 1e-12;
  if (std::abs(nx) < kAlongZ && std::abs(ny) < kAlongZ && nz > 0) return std::nullopt;

  // The arbitrary-axis rule of DXF: near the Z axis the OCS X axis comes from world Y.
  constexpr double kArbitraryAxisLimit = 1.0 / 64.0;
  double xx = 0;
  double xy = 0;
  double xz = 0;
  if (std::abs(nx) < kArbitraryAxisLimit && std::abs(ny) < kArbitraryAxisLimit) {
    xx = nz;
    xz = -nx;
  } else {
    xx = -ny;
    xy = nx;
  }
  const double xLen = std::sqrt(xx * xx + xy * xy + xz * xz);
  if (xLen > 0) {
    xx /= xLen;
    xy /= xLen;
    xz /= xLen;
  }

  const double yx = ny * xz - nz * xy;
  const double yy = nz * xx - nx * xz;
  // An infinite elevation times a zero component would poison the transform with NaN.
  const double elev = std::isfinite(elevation) ? elevation : 0.0;
  return Affine{xx, xy, yx, yy, elev * nx, elev * ny};
}

Affine withOcs(const Affine& m, const std::optional<loader::Point3>& extrusion,
               double elevation) noexcept {
  const std::optional<Affine> ocs = ocsMatrix(extrusion, elevation);
  return ocs ? compose(m, *ocs) : m;
}

}  // namespace tavrin::scene
