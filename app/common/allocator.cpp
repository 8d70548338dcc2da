#include "app/common/allocator.h"

#include <cstddef>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace brisel {

namespace {
// A million rules' list and the decoded reply it was read from.
constexpr std::size_t kKeptFreeBytes = std::size_t{512} << 20;
}  // namespace

void keepLargeBlocksForReuse() {
#ifdef __GLIBC__
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(kKeptFreeBytes));
#endif
}

}  // namespace brisel
