#include "scene/scene_array.h"

#include <new>

#include "scene/detail/chunked_array.h"

namespace tavrin::scene::detail {

ArrayMemory allocateArray(std::size_t bytes) {
  if (bytes == 0) return {};
  // Such an array is written once, front to back, into memory never touched before, and
  // a fault per small page costs several times what filling the page does (on virtual
  // machines most of all); the heap would give a few megabytes at any address, mostly in
  // small pages. A big array is therefore placed as the builder's big chunks are. Where
  // the system gives no more mappings, the heap serves.
  if (bytes >= kMapArrayBytes) {
    try {
      bool mapped = false;
      void* p = allocateChunk(bytes, mapped);
      return {p, bytes, mapped};
    } catch (const std::bad_alloc&) {
    }
  }
  return {::operator new(bytes), bytes, false};
}

ArrayMemory reallocateArray(ArrayMemory old, std::size_t keep, std::size_t bytes) {
  ArrayMemory fresh = allocateArray(bytes);
  if (keep > 0) std::memcpy(fresh.data, old.data, std::min(keep, bytes));
  freeArray(old);
  return fresh;
}

void freeArray(ArrayMemory memory) noexcept {
  freeChunk(memory.data, memory.bytes, memory.mapped);
}

}  // namespace tavrin::scene::detail
