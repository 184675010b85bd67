#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "loader/load_error.h"
#include "loader/tag_list.h"

namespace tavrin::loader::test {

using Tag = std::pair<std::int32_t, std::string>;

Bytes bytesOf(std::string_view text);

// DXF text of the tags, one "code\nvalue\n" pair each.
std::string dxfText(const std::vector<Tag>& tags);

// The tags of a DXF text; fails the current test when it cannot be read.
TagList tagsOf(std::string_view dxf);

// Binary DXF of the tags (1-byte group codes, 255 escapes larger ones), values typed by
// group code as binary DXF stores them. Values that do not parse as the code's number
// type are written as 0.
Bytes binaryDxf(const std::vector<Tag>& tags);

// The tags of a TagList as pairs, for comparisons.
std::vector<Tag> tagPairs(const TagList& list);

// A file of the shared corpus, or an empty buffer when it is missing.
Bytes corpusFile(std::string_view relativePath);

}  // namespace tavrin::loader::test
