#pragma once

#include <cstddef>

// Transparent huge pages for a big buffer about to be written front to back, and the
// pages a buffer will not use given back.
namespace tavrin::loader {

// The system's transparent huge page size in bytes, 0 where there are none (not Linux,
// or a kernel without them). Read once.
[[nodiscard]] std::size_t hugePageBytes() noexcept;

// Asks the system to back the whole huge pages within [p, p + bytes) with huge pages, and
// returns how many bytes it asked for (0 for a span holding no whole huge page, or where
// the system has none). Call it before the memory is first written: a buffer of hundreds
// of megabytes then faults in once per huge page instead of once per small page, which
// on this kind of load costs more than writing the memory. Only whole huge pages inside
// the span are advised, so an untouched or partly written end never holds a huge page.
std::size_t adviseHugePages(void* p, std::size_t bytes) noexcept;

// Gives the whole small pages within [p, p + bytes) back to the system, splitting a huge
// page where one lies across them; they read as zeros afterwards and fault in afresh when
// written again. For the unwritten end of a buffer that is done growing but lives on.
// Nothing where the system has no such call.
void releasePages(void* p, std::size_t bytes) noexcept;

}  // namespace tavrin::loader
