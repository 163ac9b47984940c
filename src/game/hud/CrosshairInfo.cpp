/*
 * Splits each graphic's look into a white own colour and a tint, then fades only the tint; the
 * colours saved by Awake are the targets SetDefaultColors fades back to.
 */
#include "game/hud/CrosshairInfo.h"

namespace hf {

void CrosshairInfo::Awake() {
  m_Graphics.clear();
  defaultsColors.clear();
  for (engine::Graphic* g : gameObject().GetComponentsInChildren<engine::Graphic>(true)) {
    m_Graphics.emplace_back(g);
    defaultsColors.push_back(g->color);
    g->color = engine::Color{1, 1, 1, 1};
    g->SetRendererColor(defaultsColors.back());
  }
}

void CrosshairInfo::SetColor(engine::Color c, float speed) {
  for (auto& g : m_Graphics) {
    if (g) g->CrossFadeColor(c, speed, true, true);
  }
}

void CrosshairInfo::SetDefaultColors(float speed) {
  // Awake fills both lists together, so an index means the same graphic in each; an empty
  // reference is skipped without shifting the pairs.
  for (std::size_t i = 0; i < m_Graphics.size() && i < defaultsColors.size(); ++i) {
    if (m_Graphics[i]) m_Graphics[i]->CrossFadeColor(defaultsColors[i], speed, true, true);
  }
}

}  // namespace hf
