#pragma once

// The process's heap, set up once for loading drawings.
namespace tavrin::loader {

// Call first thing in main, before any thread starts. A big drawing's buffers (the file,
// its tags, the scene's arrays) are each written once and freed whole; with glibc's
// default the threshold above which a block gets a mapping of its own rises to 32 MiB as
// such blocks are freed, and from then on they come from the heap, where what is freed
// stays behind between what lives on. A fixed 64 KiB keeps every big block in a mapping
// of its own that goes back to the system when freed: a third less peak memory for a
// big drawing (318 MiB against 481 for a plain 100 MiB one). Elsewhere nothing changes.
void setUpHeapForLoads() noexcept;

}  // namespace tavrin::loader
