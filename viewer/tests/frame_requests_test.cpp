#include "viewer/frame_requests.h"

#include <gtest/gtest.h>

namespace tavrin::viewer {
namespace {

TEST(FrameRequests, RequestsBeforeAFrameMakeOneFrameAndOnesWhileDrawingMakeTheNext) {
  FrameRequests frames;
  EXPECT_FALSE(frames.pending());
  int scheduled = 0;
  for (int i = 0; i < 5; ++i) scheduled += frames.request() ? 1 : 0;
  EXPECT_EQ(scheduled, 1);

  frames.begin();
  EXPECT_FALSE(frames.pending());
  // A change made while the frame draws is not lost in it.
  EXPECT_TRUE(frames.request());
  EXPECT_FALSE(frames.request());
}

}  // namespace
}  // namespace tavrin::viewer
