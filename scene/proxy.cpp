// Entities of add-ons this build does not know, drawn from the graphics they carry for
// viewers without the add-on.
#include <numbers>
#include <string>

#include "scene/curves.h"
#include "scene/proxy_graphics.h"
#include "scene/scene_builder.h"

namespace tavrin::scene {

// Decodes the graphics once, then hands each primitive to path() or text() with ctx.m still to be
// applied.
void SceneBuilder::proxy(const loader::Entity& e, const loader::ProxyData& p,
                         const BuildContext& ctx, const ResolvedStyle& s) {
  if (halted()) return;
  const ProxyGraphics g = decodeProxyGraphics(p.graphics);
  if (g.damaged) {
    warnOnce("PROXY:" + p.type, "Grafika entity " + p.type +
                                    " je poškozená; vykreslena je jen její nepoškozená část.");
  }
  // A damaged stream that gave nothing to draw gets both the warning above and this count.
  if (g.primitives.empty()) {
    notDrawn(p.type);
    return;
  }
  // Arcs are flattened before ctx.m scales them, so the tolerance is divided by that scale: at
  // scale 10, 0.5 becomes 0.05.
  const double tol = m_tol / meanScale(ctx.m);
  ResolvedStyle pen = s;
  const ProxyPen* last = nullptr;
  Points points;
  loader::Entity probe;
  probe.type = loader::EntityType::Text;
  for (const ProxyPrimitive& prim : g.primitives) {
    if (halted()) return;
    // Pens are compared by value, so a style is resolved again only where the pen changes from one
    // primitive to the next.
    if (last == nullptr || !(*last == prim.pen)) {
      last = &prim.pen;
      if (prim.pen == ProxyPen{}) {
        pen = s;
      } else {
        loader::Entity own = e;
        own.data = loader::LineData{};
        if (prim.pen.color) own.color = *prim.pen.color;
        // A colour index without a true colour drops the entity's own true colour, which belongs
        // to the colour being replaced.
        own.trueColor = prim.pen.color && !prim.pen.trueColor ? std::nullopt : e.trueColor;
        if (prim.pen.trueColor) own.trueColor = prim.pen.trueColor;
        if (prim.pen.lineweight) own.lineweight = *prim.pen.lineweight;
        BuildContext level = ctx;
        level.lastLayer = nullptr;
        level.lastChain = nullptr;
        pen = style(own, level);
      }
    }
    switch (prim.kind) {
      case ProxyPrimitiveKind::Path: path(prim.points, prim.closed, ctx.m, pen); break;
      case ProxyPrimitiveKind::Arc:
        points.clear();
        appendArc(points, prim.x, prim.y, prim.radius, prim.start, prim.sweep, tol);
        path(points, false, ctx.m, pen);
        break;
      case ProxyPrimitiveKind::Text: {
        loader::TextData text;
        text.text = prim.text;
        text.height = prim.height;
        text.position = {prim.x, prim.y, 0};
        // The decoder gives radians, TextData takes degrees: π/2 becomes 90.
        text.rotation = prim.angle * 180 / std::numbers::pi;
        this->text(probe, text, text.text, ctx, pen, ctx.textKind.value_or("TEXT"));
        break;
      }
    }
  }
}

}  // namespace tavrin::scene
