/*
 * Copies the source cells into a heap block aligned to a 4096-byte page, sized in whole pages.
 */
#include "PageCells.h"

#include <algorithm>
#include <new>

namespace VK::Bench {

namespace {

constexpr std::size_t pageSize = 4096;

}  // namespace

CPageCells::CPageCells(const std::vector<int32_t>& source) : count(source.size()) {
    // std::aligned_alloc needs a size that is a multiple of the alignment: 1000 cells (4000 bytes)
    // round to 4096, and an empty source still gets one page.
    const std::size_t bytes = (std::max<std::size_t>(Bytes(), 1) + pageSize - 1) / pageSize * pageSize;
    cells.reset(static_cast<int32_t*>(std::aligned_alloc(pageSize, bytes)));
    if (!cells) throw std::bad_alloc();
    std::copy(source.begin(), source.end(), cells.get());
}

}  // namespace VK::Bench
