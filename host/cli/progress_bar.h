/*
 * Draws a progress line on a stream by returning to the line start and overwriting it, remembering
 * the last state to skip needless redraws.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <ostream>
#include <string>
#include <string_view>

namespace tavrin::cli {

// A compact one-line bar, redrawn in place: "parse  [########------------]  40 %".
class ProgressBar {
 public:
  explicit ProgressBar(std::ostream& err) : m_err(err) {}
  void show(std::string_view stage, double fraction) {
    // Clamping keeps both repeat counts below from going negative.
    const int percent = static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * 100));
    if (stage == m_stage && percent == m_percent) return;
    m_stage = std::string(stage);
    m_percent = percent;
    constexpr int kWidth = 24;
    // Rounds down, so 40 % fills 9 of 24 cells and only 100 % fills them all.
    const int filled = percent * kWidth / 100;
    m_err << '\r' << std::left << std::setw(8) << m_stage << '['
          << std::string(static_cast<std::size_t>(filled), '#')
          << std::string(static_cast<std::size_t>(kWidth - filled), '-') << "] " << std::right
          << std::setw(3) << percent << " %" << std::flush;
    m_drawn = true;
  }
  void clear() {
    // The line takes 40 columns with a stage of up to 8 characters; 48 blanks cover stages up to
    // 16.
    if (m_drawn) m_err << '\r' << std::string(48, ' ') << '\r' << std::flush;
  }

 private:
  std::ostream& m_err;
  std::string m_stage;
  int m_percent = -1;
  bool m_drawn = false;
};

}  // namespace tavrin::cli
