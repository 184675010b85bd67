#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "loader/drawing.h"
#include "loader/tag_cursor.h"

namespace tavrin::loader {

// Reads entity records from the cursor into `out` until the cursor is past the last tag
// or at a code-0 tag whose value is `endName`, "ENDSEC" or "EOF"; the cursor is left on
// that tag. POLYLINE consumes its VERTEX/SEQEND records, INSERT (code 66 = 1) its
// ATTRIB/ATTDEF/SEQEND records. Types that cannot be shown are counted in
// `drawing.unsupported`; a record that fails to read becomes a warning in
// `drawing.warnings` and reading goes on. `progressHook` is called before each record.
// Never throws for bad input. With `paperOut`, records marked as paper space go there
// instead of `out`. Reading also stops at the tag index `stopAt`, which must be where a
// record starts that no earlier record takes for its own (not a VERTEX, ATTRIB, ATTDEF or
// SEQEND). Layer and linetype names are kept once each in `names` when it is given.
void readEntities(TagCursor& cursor, EntityList& out, Drawing& drawing, std::string_view endName,
                  const std::function<void()>& progressHook, EntityList* paperOut = nullptr,
                  std::size_t stopAt = static_cast<std::size_t>(-1), NamePool* names = nullptr);

// A multiline style of the objects section.
MLineStyle readMLineStyle(const TagRecord& rec);
// Whether a record of this type can only follow the record that owns it.
[[nodiscard]] bool isSubordinateRecord(std::string_view type) noexcept;

// The frame of a raster image (the raster itself is never shown): `width` × `height`
// pixels from `origin` along the pixel vectors `u` and `v`; none for an empty image.
std::optional<PolylineData> imageFrame(const Point3& origin, const Point3& u, const Point3& v,
                                       double width, double height);

// Where an image of no pixels placed like a raster (corner `origin`, pixel sides `u` and
// `v`, `width` × `height` pixels) hides what lies under it: its clip boundary (`type` 1 a
// rectangle by two corners, 2 a polygon) in pixels from the image's top left corner, each
// pixel's centre at a half. The whole image when clipping is off or the boundary is of no
// use; nothing when a corner is out of the range of numbers.
std::vector<Point2> wipeoutPolygon(const Point3& origin, const Point3& u, const Point3& v,
                                   double width, double height, std::int64_t type, bool clipped,
                                   std::vector<Point2> pixels);

// A polyface mesh face: up to four 1-based vertex positions, 0 for none; a negative one
// hides the edge that starts at it.
using PolyfaceFace = std::array<std::int64_t, 4>;

// The visible edges of a polyface mesh, as both file formats describe one.
MeshData polyfaceMesh(const std::vector<Point3>& positions, const std::vector<PolyfaceFace>& faces);

// The edges of an M × N polygon mesh (`points` row by row), closed in M and N as asked;
// empty when the counts do not fit the points.
MeshData polygonMesh(const std::vector<Point3>& points, std::int64_t rows, std::int64_t columns,
                     bool closedM, bool closedN);

}  // namespace tavrin::loader
