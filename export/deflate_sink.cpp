/*
 * Runs the pending text through one zlib stream that stays open from construction to finish, so
 * the chunks of all flushes form a single stream.
 */
#include "export/deflate_sink.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace tavrin::exporting {

struct DeflateSink::Stream {
  z_stream z{};
  bool open = false;
};

DeflateSink::DeflateSink(int level) : m_stream(std::make_unique<Stream>()) {
  if (deflateInit(&m_stream->z, level) != Z_OK) throw std::runtime_error("deflateInit");
  m_stream->open = true;
  // Callers check the threshold after appending, so the text may overshoot it; the extra quarter
  // leaves room for that without reallocation.
  m_pending.reserve(kFlushThreshold + kFlushThreshold / 4);
}

DeflateSink::~DeflateSink() {
  if (m_stream->open) deflateEnd(&m_stream->z);
}

void DeflateSink::deflateChunk(int mode) {
  z_stream& z = m_stream->z;
  z.next_in = reinterpret_cast<Bytef*>(m_pending.data());
  z.avail_in = static_cast<uInt>(m_pending.size());
  while (true) {
    const std::size_t room = std::max<std::size_t>(deflateBound(&z, z.avail_in), 1 << 16);
    const std::size_t used = m_out.size();
    m_out.resize(used + room);
    z.next_out = m_out.data() + used;
    z.avail_out = static_cast<uInt>(room);
    const int rc = deflate(&z, mode);
    // Cuts the buffer back to the bytes actually written.
    m_out.resize(used + room - z.avail_out);
    if (rc == Z_STREAM_ERROR) throw std::runtime_error("deflate");
    // A full output buffer can mean that zlib holds more, so a plain chunk ends only with space
    // left over.
    if (mode == Z_FINISH ? rc == Z_STREAM_END : z.avail_in == 0 && z.avail_out != 0) break;
  }
  m_pending.clear();
}

void DeflateSink::flush() {
  if (!m_pending.empty()) deflateChunk(Z_NO_FLUSH);
}

Bytes DeflateSink::finish() {
  // Needed even with nothing pending, as it writes the stream's end.
  deflateChunk(Z_FINISH);
  deflateEnd(&m_stream->z);
  m_stream->open = false;
  return std::move(m_out);
}

}  // namespace tavrin::exporting
