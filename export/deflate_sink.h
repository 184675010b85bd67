#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "export/export_plan.h"

namespace tavrin::exporting {

// Collects content text and compresses it as a zlib stream (what FlateDecode expects)
// whenever more than 1 MiB is pending, so that the uncompressed text is never held whole.
// Throws std::runtime_error when the compressor fails and std::bad_alloc when memory runs
// out; buildPdf turns both into an ExportError.
class DeflateSink {
 public:
  static constexpr std::size_t kFlushThreshold = 1'048'576;

  // `level` as zlib takes it: 1 fastest .. 9 smallest.
  explicit DeflateSink(int level);
  ~DeflateSink();
  DeflateSink(const DeflateSink&) = delete;
  DeflateSink& operator=(const DeflateSink&) = delete;

  void push(std::string_view text) { m_pending.append(text); }
  // The pending text, for writers that append to it directly.
  [[nodiscard]] std::string& pending() { return m_pending; }
  void maybeFlush() {
    if (m_pending.size() > kFlushThreshold) flush();
  }
  void flush();
  // Flushes, ends the stream and hands over the compressed bytes; the sink is spent.
  [[nodiscard]] Bytes finish();

 private:
  void deflateChunk(int mode);

  struct Stream;
  std::unique_ptr<Stream> m_stream;
  std::string m_pending;
  Bytes m_out;
};

}  // namespace tavrin::exporting
