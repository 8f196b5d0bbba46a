#include "platform/ProcessMemory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace wompel {

void keepLargeBlocksOutOfTheHeap() {
#if defined(__GLIBC__)
  // A fixed threshold (setting it turns the dynamic one off): a 256 KiB picture
  // row block or larger is mapped on its own and unmapped when freed.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  // Each picture worker would otherwise get a heap of its own that keeps what
  // it freed resident; two heaps shared by all threads hold 20 MB less in a race.
  mallopt(M_ARENA_MAX, 2);
#endif
}

void returnFreedMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace wompel
