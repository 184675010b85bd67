#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "scene/scene.h"
#include "viewer/frame_plan.h"
#include "viewer/gl_renderer.h"
#include "viewer/layer_visibility.h"
#include "viewer/theme.h"

namespace tavrin::viewer {

// Draws frames of a Scene into whatever framebuffer is bound: the on-screen view and
// offscreen targets share it. Holds the Scene's built layouts (made on first draw, kept until
// the scene changes) and the hidden layer set common to all layouts. Does not own the Scene;
// the caller keeps it alive while it is set. Every function that touches the GPU needs the
// context current; without an initialised renderer nothing is built and frames are no-ops.
class FrameRenderer {
 public:
  // Needs the context current. Fails with the reason when GL 3.3 core is missing.
  GlSetup initialize();
  // The same for a context Qt does not know, reached through `resolve`.
  GlSetup initialize(GlResolver resolve, void* user);
  // Releases every GPU object; needs the context current.
  void release();
  [[nodiscard]] bool initialized() const { return m_renderer.initialized(); }

  // Releases the built layouts of the previous scene (context current if any were built).
  void setScene(const scene::Scene* scene);
  [[nodiscard]] const scene::Scene* scene() const { return m_scene; }

  void setHidden(LayerSet hidden);
  [[nodiscard]] const LayerSet& hidden() const { return m_hidden; }

  // The built layout, building it on first use with the hidden set applied; null without a
  // scene, for an index out of range or before initialisation.
  BuiltLayout* layout(int index);
  [[nodiscard]] int builtCount() const;

  // One frame of layout `layoutIndex`: clear, sheet, layout, then model space through each
  // viewport of a paper layout. The GL viewport must already cover the target.
  void render(const FrameParams& params, const Theme& theme, int layoutIndex);

  Renderer& renderer() { return m_renderer; }

 private:
  void releaseLayouts();

  Renderer m_renderer;
  const scene::Scene* m_scene = nullptr;
  std::vector<std::optional<BuiltLayout>> m_layouts;
  LayerSet m_hidden;
};

}  // namespace tavrin::viewer
