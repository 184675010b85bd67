#pragma once

#include <functional>

#include "loader/load_error.h"
#include "loader/tag_list.h"

namespace tavrin::loader {

// Progress of tag reading as a fraction 0..1 (text files only, about 50 reports).
using FractionCallback = std::function<void(double)>;

// The 22-byte sentinel that opens a binary DXF file.
inline constexpr std::string_view kBinaryDxfSentinel{"AutoCAD Binary DXF\r\n\x1a\0", 22};

bool isBinaryDxf(const Bytes& bytes) noexcept;

// Splits a DXF file, text or binary, into its tags. The bytes are moved in: an ASCII or
// UTF-8 text file keeps them as the list's text buffer without copying. Fails with
// "emptyFile", "unknownFormat" or "corrupted" as the reading rules say; a binary file
// cut off after at least one tag yields the tags read so far.
LoadResult<TagList> readTags(Bytes bytes, const FractionCallback& progress = {});

}  // namespace tavrin::loader
