// Cell words in page-aligned memory, for the baselines' copies.
// Two buffers whose offsets in a page differ by a little (as two heap blocks allocated
// one after the other do) make a forward copy stall on false store-to-load dependencies
// (4K aliasing), and a baseline slower than the host it is the limit of. Page-aligned
// source and destination copy at full speed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace VK::Bench {

class CPageCells {
public:
    explicit CPageCells(const std::vector<int32_t>& source);
    int32_t* Data() { return cells.get(); }
    const int32_t* Data() const { return cells.get(); }
    std::size_t Bytes() const { return count * sizeof(int32_t); }

private:
    struct SFree {
        void operator()(int32_t* pointer) const { std::free(pointer); }
    };
    std::size_t count = 0;
    std::unique_ptr<int32_t[], SFree> cells;
};

}  // namespace VK::Bench
