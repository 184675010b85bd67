/*
 * Turns a scene, a theme and a camera into GL calls for one frame, and keeps the GPU copies of
 * layouts between frames. render() clears, fetches the layout through layout(), which builds it on
 * demand, and draws it with the camera from planFrame. A paper layout then draws the one shared
 * copy of layout 0 once per viewport, under a scissor. Visibility flags live in the built layouts,
 * so a change to the hidden set must be applied to each of them.
 */
#include "viewer/frame_renderer.h"

#include <cmath>

#include "scene/palette.h"

namespace tavrin::viewer {

GlSetup FrameRenderer::initialize() {
  return m_renderer.initialize();
}

GlSetup FrameRenderer::initialize(GlResolver resolve, void* user) {
  return m_renderer.initialize(resolve, user);
}

// The layouts' arrays and buffers are not known to m_renderer.release(), so they are deleted here
// first.
void FrameRenderer::release() {
  releaseLayouts();
  m_renderer.release();
}

void FrameRenderer::releaseLayouts() {
  // The slots stay, so that a renderer initialised again builds the same layouts lazily.
  for (auto& built : m_layouts) {
    if (built) m_renderer.releaseLayout(*built);
    built.reset();
  }
}

void FrameRenderer::setScene(const scene::Scene* scene) {
  // Must come before the slots are cleared, because they hold the only names by which the old GL
  // objects can be deleted.
  releaseLayouts();
  m_scene = scene;
  m_layouts.clear();
  if (scene) m_layouts.resize(scene->layouts.size());
}

void FrameRenderer::setHidden(LayerSet hidden) {
  m_hidden = std::move(hidden);
  for (auto& built : m_layouts) {
    if (built) applyVisibility(*built, m_hidden);
  }
}

BuiltLayout* FrameRenderer::layout(int index) {
  if (!m_scene || !m_renderer.initialized() || index < 0 ||
      index >= static_cast<int>(m_layouts.size())) {
    return nullptr;
  }
  auto& slot = m_layouts[static_cast<std::size_t>(index)];
  if (!slot) {
    slot = m_renderer.buildLayout(m_scene->layouts[static_cast<std::size_t>(index)]);
    applyVisibility(*slot, m_hidden);
  }
  // The pointer leads into m_layouts: setScene() and releaseLayouts() end its use, while building
  // another layout does not move it.
  return &*slot;
}

int FrameRenderer::builtCount() const {
  int n = 0;
  for (const auto& built : m_layouts) n += built ? 1 : 0;
  return n;
}

void FrameRenderer::render(const FrameParams& p, const Theme& theme, int layoutIndex) {
  const GlFunctions* gl = &m_renderer.gl();
  Uniforms& u = m_renderer.uniforms;
  u.resolutionX = static_cast<float>(p.width * p.pr);
  u.resolutionY = static_cast<float>(p.height * p.pr);
  u.pxPerMm = static_cast<float>(p.pxPerMm);

  const scene::SceneLayout* sceneLayout =
      m_scene && layoutIndex >= 0 && layoutIndex < static_cast<int>(m_scene->layouts.size())
          ? &m_scene->layouts[static_cast<std::size_t>(layoutIndex)]
          : nullptr;
  const bool paperSpace = sceneLayout && !sceneLayout->isModel;
  const Rgb clear =
      parseColor(paperSpace ? theme.pageBackground : theme.background).value_or(Rgb{});
  // Paper-layout geometry (and model space through its viewports) lies on the sheet.
  u.backgroundLuminance = static_cast<float>(scene::relativeLuminance(
      packedColor(parseColor(paperSpace ? theme.paper : theme.background).value_or(Rgb{}))));
  // glClear obeys the scissor, so one left enabled would clear only part of the target.
  gl->glDisable(GL_SCISSOR_TEST);
  gl->glClearColor(clear.r, clear.g, clear.b, 1);
  gl->glClear(GL_COLOR_BUFFER_BIT);
  BuiltLayout* built = layout(layoutIndex);
  // Past this point sceneLayout is not null, since layout() refuses the same missing scene and bad
  // indices.
  if (!built) return;

  const scene::SceneLayout* model =
      paperSpace && !sceneLayout->viewports.empty() ? &m_scene->layouts.front() : nullptr;
  const FramePlan plan = planFrame(p, *sceneLayout, model);
  m_renderer.drawSheet(*built, plan.camera, p.width, p.height,
                       parseColor(theme.paper).value_or(Rgb{}));
  m_renderer.drawGroup(*built, plan.camera, p.width, p.height);
  if (plan.viewports.empty()) return;

  BuiltLayout* modelBuilt = layout(0);
  if (!modelBuilt) return;
  for (const ViewportPass& pass : plan.viewports) {
    const auto& frozen = sceneLayout->viewports[pass.viewport].frozenLayers;
    if (!frozen.empty()) {
      LayerSet hidden = m_hidden;
      hidden.insert(frozen.begin(), frozen.end());
      applyVisibility(*modelBuilt, hidden);
    }
    gl->glEnable(GL_SCISSOR_TEST);
    // GL counts device pixels from the bottom, PixelRect logical ones from the top. With height
    // 600, pr 2, scissor y 200 and height 400, the top is 600 - 300 = 300 and the bottom 600 - 100
    // = 500.
    gl->glScissor(pass.scissor.x, pass.scissor.y, pass.scissor.width, pass.scissor.height);
    // Model space is culled to the viewport, not to the whole target.
    const PixelRect shown{
        pass.scissor.x / p.pr, p.height - (pass.scissor.y + pass.scissor.height) / p.pr,
        (pass.scissor.x + pass.scissor.width) / p.pr, p.height - pass.scissor.y / p.pr};
    m_renderer.drawGroup(*modelBuilt, pass.camera, p.width, p.height, shown);
    // The model layout is shared, so this viewport's frozen layers must not stay hidden for the
    // next viewport.
    if (!frozen.empty()) applyVisibility(*modelBuilt, m_hidden);
  }
  gl->glDisable(GL_SCISSOR_TEST);
}

}  // namespace tavrin::viewer
