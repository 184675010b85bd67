/*
 * Draws the layout tabs by hand and keeps a row of them in step with the current scene. render()
 * rebuilds the row when it gets a different scene, and on each call passes the active index and
 * the scheme on to the tabs. A click only emits layoutChosen; the highlight moves when a later
 * render carries the new index.
 */
#include "ui/window/layout_tabs.h"

#include <QHBoxLayout>
#include <QPainter>

#include "ui/chrome/chrome.h"
#include "ui/i18n/catalogue.h"
#include "ui/window/side_scroller.h"

namespace tavrin::window {

LayoutTab::LayoutTab(const QString& title, QWidget* parent) : QAbstractButton(parent) {
  setText(title);
  setAccessibleName(title);
  setFocusPolicy(Qt::TabFocus);
  setCursor(Qt::PointingHandCursor);
  setFont(chromeFont(chromeSizes(false).smallFontPx + 1));
}

void LayoutTab::setLook(bool active, bool dark) {
  if (active == m_active && dark == m_dark) return;
  m_active = active;
  m_dark = dark;
  update();
}

QSize LayoutTab::sizeHint() const {
  // 14 pixels of padding on each side: a title 60 pixels wide asks for 88 by 30.
  return {fontMetrics().horizontalAdvance(text()) + 28, 30};
}

void LayoutTab::paintEvent(QPaintEvent*) {
  const ChromeColors& c = chromeColors(m_dark);
  QPainter p(this);
  if (m_active) {
    p.fillRect(rect(), c.surface);
    p.fillRect(QRect(0, height() - 2, width(), 2), c.accent);
  } else if (underMouse()) {
    p.fillRect(rect(), c.surface);
  }
  if (hasFocus()) {
    // The ring the chrome's other buttons show, clear of the active tab's underline.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(c.accent, 2));
    p.setBrush(Qt::NoBrush);
    // In a tab 30 high the lower edge lies at 26 and the 2-pixel pen reaches 27, so one row stays
    // free above the underline, which starts at 28.
    p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -4), 4, 4);
    p.setRenderHint(QPainter::Antialiasing, false);
  }
  p.setPen(m_active ? c.text : c.mutedText);
  p.drawText(rect(), Qt::AlignCenter, text());
}

LayoutTabs::LayoutTabs(QWidget* parent) : QWidget(parent) {
  setObjectName("layoutTabs");
  setAttribute(Qt::WA_StyledBackground);
  setAccessibleName(QString::fromStdString(i18n::messageText("status.layout")));
  m_content = new QWidget;
  m_content->setObjectName("layoutTabsContent");
  m_row = new QHBoxLayout(m_content);
  m_row->setContentsMargins(4, 0, 4, 0);
  m_row->setSpacing(0);
  // The stretch stays last and takes the spare width, which keeps the tabs packed to the left.
  m_row->addStretch(1);
  m_scroller = new SideScroller(m_content, this);
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(m_scroller);
  hide();
}

bool LayoutTabs::wanted(const app::AppState& state) {
  return state.scene && state.scene->layouts.size() > 1;
}

void LayoutTabs::render(const app::AppState& state, bool dark, bool coarsePointer) {
  setFixedHeight(chromeSizes(coarsePointer).tabBarHeight);
  const scene::Scene* scene = state.scene.get();
  if (state.scene != m_shown) {
    m_shown = state.scene;
    for (LayoutTab* tab : m_tabs) {
      m_row->removeWidget(tab);
      tab->hide();
      // A tab may still be inside its own click handler when a render replaces it, so deletion
      // waits for the event loop; hiding it removes it from view at once.
      tab->deleteLater();
    }
    m_tabs.clear();
    if (scene) {
      for (std::size_t i = 0; i < scene->layouts.size(); ++i) {
        const scene::SceneLayout& layout = scene->layouts[i];
        const std::string title = layout.isModel ? i18n::messageText("layouts.model") : layout.name;
        auto* tab = new LayoutTab(QString::fromStdString(title), m_content);
        tab->setObjectName(QStringLiteral("layoutTab.%1").arg(i));
        const int index = static_cast<int>(i);
        QObject::connect(tab, &LayoutTab::clicked, this,
                         [this, index] { emit layoutChosen(index); });
        // Inserting at i puts each tab before the trailing stretch, in the scene's order.
        m_row->insertWidget(static_cast<int>(i), tab);
        m_tabs.push_back(tab);
      }
    }
  }
  for (std::size_t i = 0; i < m_tabs.size(); ++i) {
    m_tabs[i]->setLook(static_cast<int>(i) == state.layoutIndex, dark);
  }
}

}  // namespace tavrin::window
