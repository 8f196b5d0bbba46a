#pragma once
// How the process hands memory back to the system. Pictures come and go in
// blocks of megabytes (textures, rasterised SVGs); glibc's malloc would keep
// them in its heap once one was freed (it raises its mmap threshold), so a
// scene's pictures released after a scene change would stay resident.
// Elsewhere than glibc both calls do nothing.
#include <string>

namespace wompel {

// Large blocks straight from the system and back on free (call once, early).
void keepLargeBlocksOutOfTheHeap();
// Returns the free parts of the heap to the system (after a large release).
void returnFreedMemory();
// "heap 41 MB in use, 3 MB free; 88 MB mapped blocks; resident 160 MB" for the
// log, so a growing process shows whether live blocks or a fragmented heap grow.
std::string memoryReport();

}  // namespace wompel
