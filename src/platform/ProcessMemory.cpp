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
#endif
}

void returnFreedMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace wompel
