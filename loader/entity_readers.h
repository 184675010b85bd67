#pragma once

#include <functional>
#include <string_view>

#include "loader/drawing.h"
#include "loader/tag_cursor.h"

namespace tavrin::loader {

// Reads entity records from the cursor into `out` until the cursor is past the last tag
// or at a code-0 tag whose value is `endName`, "ENDSEC" or "EOF"; the cursor is left on
// that tag. POLYLINE consumes its VERTEX/SEQEND records, INSERT (code 66 = 1) its
// ATTRIB/ATTDEF/SEQEND records. Types that cannot be shown are counted in
// `drawing.unsupported`; a record that fails to read becomes a warning in
// `drawing.warnings` and reading goes on. `progressHook` is called before each record.
// Never throws for bad input. With `paperOut`, records marked as paper space go there
// instead of `out`.
void readEntities(TagCursor& cursor, EntityList& out, Drawing& drawing, std::string_view endName,
                  const std::function<void()>& progressHook, EntityList* paperOut = nullptr);

}  // namespace tavrin::loader
