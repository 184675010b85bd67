#pragma once

#include <cstddef>
#include <functional>

#include "loader/load_error.h"
#include "loader/tag_list.h"

namespace tavrin::loader {

// Progress of tag reading as a fraction 0..1 (text files only, about 50 reports).
using FractionCallback = std::function<void(double)>;

// The 22-byte sentinel that opens a binary DXF file.
inline constexpr std::string_view kBinaryDxfSentinel{"AutoCAD Binary DXF\r\n\x1a\0", 22};

bool isBinaryDxf(const Bytes& bytes) noexcept;

// How a text file's tags are read and its records parsed. The result never depends on it.
struct ReadOptions {
  // Threads that read: 0 takes automaticThreads(), 1 reads on the calling thread alone. Binary
  // files are always read on the calling thread.
  unsigned threads = 0;
  // The text is shared out in stretches of about this many bytes, each from a line start;
  // a file of one stretch is read on the calling thread.
  std::size_t chunkBytes = std::size_t{4} << 20;
  // An entity section of at least this many tags has its records read by the same threads,
  // in pieces; tests lower it.
  std::size_t parallelParseTags = std::size_t{1} << 18;
};

// The threads a read with these options uses at most: `threads`, or when it is 0
// automaticThreads(). Two threads read a 100 MB file in about 110 ms against 180 ms on one
// (a two-core machine), and parse its records in two thirds of the time.
[[nodiscard]] unsigned readThreads(const ReadOptions& options) noexcept;

// Splits a DXF file, text or binary, into its tags. The bytes are moved in: an ASCII or
// UTF-8 text file keeps them as the list's text buffer without copying. Fails with
// "emptyFile", "unknownFormat" or "corrupted" as the reading rules say; a binary file
// cut off after at least one tag yields the tags read so far.
LoadResult<TagList> readTags(Bytes bytes, const FractionCallback& progress = {},
                             const ReadOptions& options = {});

}  // namespace tavrin::loader
