#pragma once
// Large buffers that are filled once from start to end (a reply body, a result set's cells and
// texts) may be backed by huge pages: their first touch then faults once per 2 MB instead of once
// per 4 KB, which is most of what reading a large result into fresh memory costs. Only advice:
// where the system does not follow it nothing changes.
#include <cstddef>
#include <cstdint>
#include <sys/mman.h>

namespace tavrin {

inline constexpr std::size_t kHugePage = std::size_t(2) << 20;

// Advises the whole 2 MB pages inside [p, p + n) for huge pages (best before they are touched).
inline void adviseHugePages(void *p, std::size_t n)
{
#ifdef MADV_HUGEPAGE
    if (!p || n < 2 * kHugePage)
        return;
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(p) + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(p) + n) & ~(kHugePage - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)p;
    (void)n;
#endif
}

} // namespace tavrin
