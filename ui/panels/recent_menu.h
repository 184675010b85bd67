#pragma once

#include <QSize>
#include <string>
#include <vector>

#include "ui/app/app_state.h"
#include "ui/panels/menu_panel.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;

// The recent-drawings menu under the toolbar: a heading, one entry per recent drawing
// (name, location and when it was opened; the open drawing's name in the accent colour),
// or a note that there are none; then "open another" and, with entries, "clear the list".
// Open while the controller's state says so.
namespace tavrin::window {

// The second line of a recent entry: its location (at most 44 characters), " · " and
// when it was opened, relative to `now` (milliseconds since 1970).
[[nodiscard]] std::string recentEntryDetail(const app::RecentEntry& entry, std::int64_t now);

class RecentMenu final : public MenuPanel {
  Q_OBJECT

 public:
  static constexpr int kWidth = 380;

  explicit RecentMenu(QWidget* window);
  // Called while the menu is to be shown; `now` dates the entries, which are rebuilt on
  // opening and when the list changes.
  void render(const app::AppState& state, std::int64_t now, bool dark);
  // Places the menu with its left edge at `left`, kept inside a window of `window` size,
  // hanging from `top`.
  void place(double left, int top, QSize window);
  [[nodiscard]] const std::vector<MenuEntry*>& drawingEntries() const { return m_drawings; }
  [[nodiscard]] MenuEntry* openOtherEntry() const { return m_openOther; }
  [[nodiscard]] MenuEntry* clearEntry() const { return m_clear; }

 signals:
  void recentChosen(int index);
  void openOtherChosen();
  void clearChosen();

 private:
  QScrollArea* m_scroll;
  QWidget* m_content;
  QVBoxLayout* m_list;
  QLabel* m_empty;
  MenuEntry* m_openOther;
  MenuEntry* m_clear;
  std::vector<MenuEntry*> m_drawings;
  // What the entries were built from: keys, names and times, and the current key.
  std::string m_shownSignature;
};

}  // namespace tavrin::window
