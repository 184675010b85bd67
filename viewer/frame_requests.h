#pragma once

namespace tavrin::viewer {

// At most one frame is pending: requests made before it is drawn are absorbed into it, and
// a frame is drawn only after a request.
class FrameRequests {
 public:
  // True when this request must schedule a frame; false when one is already pending.
  bool request() {
    if (m_pending) return false;
    m_pending = true;
    return true;
  }
  // Called as the frame starts drawing, so that a change made while drawing asks for the
  // next frame.
  void begin() { m_pending = false; }
  [[nodiscard]] bool pending() const { return m_pending; }

 private:
  bool m_pending = false;
};

}  // namespace tavrin::viewer
