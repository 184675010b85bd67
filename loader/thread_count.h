#pragma once

// How many threads a load takes when it is not told.
namespace tavrin::loader {

// The most threads a load takes by itself. Past about this many the reading and the walk
// are bound by memory, not by the processors, and each further thread only adds its
// share of the pieces' scratch and spare room to the peak.
inline constexpr unsigned kMaxAutomaticThreads = 16;

// One thread per processor the calling thread may run on: the processors of its affinity
// mask (as `taskset` or a container's cpuset leave it), or where the system does not say,
// the machine's; at least 1, at most kMaxAutomaticThreads. Any thread; cheap enough to
// call once per load.
[[nodiscard]] unsigned automaticThreads() noexcept;

// The same from counts already known, for tests: `allowed` processors in the affinity
// mask (0 when unknown) and `machine` in the machine (0 when unknown).
[[nodiscard]] unsigned automaticThreads(unsigned allowed, unsigned machine) noexcept;

}  // namespace tavrin::loader
