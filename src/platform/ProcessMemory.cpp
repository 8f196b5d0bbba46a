#include "platform/ProcessMemory.h"

#include <fstream>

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

namespace {

long residentKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

}  // namespace

std::string memoryReport() {
  std::string text;
#if defined(__GLIBC__)
  const struct mallinfo2 info = mallinfo2();
  const auto mb = [](size_t bytes) { return std::to_string(bytes >> 20); };
  text = "heap " + mb(info.uordblks) + " MB in use, " + mb(info.fordblks) + " MB free; " +
         mb(info.hblkhd) + " MB mapped blocks; ";
#endif
  const long rss = residentKilobytes();
  return text + "resident " + (rss < 0 ? std::string("unknown") : std::to_string(rss >> 10) + " MB");
}

}  // namespace wompel
