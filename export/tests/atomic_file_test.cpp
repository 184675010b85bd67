/*
 * Checks that writeFileAtomically either puts the whole new content at a path or reports an error
 * and leaves the earlier file as it was. The tests read results back as raw bytes and count the
 * entries of a scratch folder, so a leftover temporary file shows up as a wrong count. Those
 * counts rely on the folder starting out empty.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "export/atomic_file.h"
#include "export/tests/pdf_test_support.h"

namespace tavrin::exporting {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

Bytes bytesOf(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

// Counts direct entries, subfolders included, without descending into them.
std::size_t filesIn(const std::string& folder) {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(AtomicFile, WritesAndReplacesWholeFiles) {
  ScratchDir dir;
  const std::string path = dir.file("výkres.pdf");
  ASSERT_TRUE(writeFileAtomically(path, bytesOf("first")).has_value());
  EXPECT_EQ(readText(path), "first");
  ASSERT_TRUE(writeFileAtomically(path, bytesOf("second, longer")).has_value());
  EXPECT_EQ(readText(path), "second, longer");
  EXPECT_EQ(filesIn(dir.path()), 1u) << "no temporary file is left behind";
}

// Any name the file system takes can be written: the temporary name does not grow with it.
TEST(AtomicFile, NamesUpToTheLimitAreWritten) {
  ScratchDir dir;
  // Lengths are in bytes and include the four of ".pdf": 241 means 237 letters. 255 is the usual
  // limit for one name on Linux file systems, so a temporary name built by adding a suffix to the
  // target would not fit.
  for (const std::size_t length : {std::size_t{241}, std::size_t{250}, std::size_t{255}}) {
    SCOPED_TRACE(length);
    const std::string path = dir.file(std::string(length - 4, 'v') + ".pdf");
    ASSERT_TRUE(writeFileAtomically(path, bytesOf("whole")).has_value());
    EXPECT_EQ(readText(path), "whole");
    // Removed so that the final count of zero sees leftovers alone.
    fs::remove(path);
  }
  EXPECT_EQ(filesIn(dir.path()), 0u);
}

TEST(AtomicFile, AFailedWriteLeavesTheOldFile) {
  ScratchDir dir;
  const std::string path = dir.file("old.pdf");
  // The unnamed stream closes at the end of this statement, so the old content is in the file
  // before the writes start.
  std::ofstream(path) << "old content";
  struct Case {
    const char* name;
    std::string target;
  };
  const Case cases[] = {
      {"missing folder", dir.file("missing/out.pdf")},
      {"a file where the folder should be", path + "/out.pdf"},
      {"the target is a folder", dir.path()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto written = writeFileAtomically(c.target, bytesOf("new"));
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().code, ExportErrorCode::failed);
    EXPECT_NE(written.error().detail.find(c.target), std::string::npos);
  }
  EXPECT_EQ(readText(path), "old content");
  EXPECT_EQ(filesIn(dir.path()), 1u);
}

// A disk that fills up mid-write, simulated by a file size limit: the write fails with
// "File too large" instead of "No space left on device", through the same path.
TEST(AtomicFile, ADiskThatFillsUpLeavesTheOldFile) {
  ScratchDir dir;
  const std::string path = dir.file("plan.pdf");
  std::ofstream(path) << "old content";
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // SIGXFSZ ends the process by default; ignored, it lets the write return an error instead.
  const auto previous = ::signal(SIGXFSZ, SIG_IGN);
  // Just the soft limit drops, since an unprivileged process may raise it again up to the hard
  // limit. Limit and signal handler are process-wide, so both are restored before the assertions,
  // which may leave the test early.
  rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const auto written = writeFileAtomically(path, Bytes(100000, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, previous);
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(readText(path), "old content");
  EXPECT_EQ(filesIn(dir.path()), 1u);
}

}  // namespace
}  // namespace tavrin::exporting
