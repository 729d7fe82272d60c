// Global operator new and delete of the benchmark executable, so every C++ allocation is
// counted. With the malloc hooks in place new only forwards to malloc, which counts;
// without them (sanitizer builds, whose runtime owns malloc) new counts itself.
#include <cstdint>
#include <cstdlib>
#include <new>

#include "AllocationCounter.h"

namespace {

#ifndef VARNOK_BENCH_MALLOC_HOOKS
uint64_t newCount = 0;
#endif

void* Allocate(std::size_t size) {
#ifndef VARNOK_BENCH_MALLOC_HOOKS
    __atomic_fetch_add(&newCount, 1, __ATOMIC_RELAXED);
#endif
    if (void* pointer = std::malloc(size ? size : 1)) return pointer;
    throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
#ifndef VARNOK_BENCH_MALLOC_HOOKS
    __atomic_fetch_add(&newCount, 1, __ATOMIC_RELAXED);
#endif
    const std::size_t align = static_cast<std::size_t>(alignment);
    const std::size_t rounded = ((size ? size : 1) + align - 1) / align * align;
    if (void* pointer = std::aligned_alloc(align, rounded)) return pointer;
    throw std::bad_alloc();
}

}  // namespace

#ifndef VARNOK_BENCH_MALLOC_HOOKS
extern "C" uint64_t VarnokBenchAllocations(void) { return __atomic_load_n(&newCount, __ATOMIC_RELAXED); }
#endif

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t alignment) { return AllocateAligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return AllocateAligned(size, alignment); }

void operator delete(void* pointer) noexcept { std::free(pointer); }
void operator delete[](void* pointer) noexcept { std::free(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { std::free(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { std::free(pointer); }
void operator delete(void* pointer, std::align_val_t) noexcept { std::free(pointer); }
void operator delete[](void* pointer, std::align_val_t) noexcept { std::free(pointer); }
void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept { std::free(pointer); }
void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept { std::free(pointer); }
