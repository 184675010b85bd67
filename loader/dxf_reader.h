#pragma once

#include <functional>
#include <string_view>

#include "loader/drawing.h"
#include "loader/load_error.h"
#include "loader/tag_list.h"
#include "loader/tag_reader.h"

namespace tavrin::loader {

// Progress with a stage: "tokenize" while tags are read, "parse" while sections are.
using StageProgress = std::function<void(double fraction, std::string_view stage)>;

// Figures about a read that are not part of the drawing itself.
struct ReadStats {
  std::size_t tagCount = 0;
};

// Reads the tags of a DXF file, then its sections, into a complete Drawing.
LoadResult<Drawing> readDxf(Bytes bytes, const StageProgress& progress = {},
                            ReadStats* stats = nullptr, const ReadOptions& options = {});

// Reads the sections of a tag list into a Drawing with format "DXF"; "unknownFormat"
// when the tags hold no section.
LoadResult<Drawing> parseDxf(const TagList& tags, const StageProgress& progress = {},
                             const ReadOptions& options = {});
// The same for a list the caller is done with: it is freed as soon as the sections are
// read (the tags of a big drawing take as much memory as the records made from them), and
// is empty afterwards.
LoadResult<Drawing> parseDxf(TagList&& tags, const StageProgress& progress = {},
                             const ReadOptions& options = {});

}  // namespace tavrin::loader
