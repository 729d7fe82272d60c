// What the host and the sandbox helper share for one bot: a page holding the hand-over word
// and the exchange record, followed by the cells of the bot's view of the map. Both sides
// map the same memory file; a call is handed over and back through the futex word `state`.
//
// The helper's side of it is written by the bot's process and may hold anything: the host
// copies the record out with a fixed size and never takes a size or an offset from it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Exchange.h"

namespace VK::Sandbox {

// Values of SSharedCall::state.
enum ECallState : uint32_t {
    CALL_IDLE = 0,     // the helper waits for a call
    CALL_PENDING = 1,  // host: the record holds a call
    CALL_DONE = 2,     // helper: the record holds the answer (or, at start, `loaded` is set)
    CALL_QUIT = 3      // host: unload the library and end
};

// Values of SSharedCall::outcome.
enum ECallOutcome : int32_t {
    OUTCOME_NONE = -1,      // set by the host before each call
    OUTCOME_RETURNED = 0,
    OUTCOME_THREW = 1,      // update threw: reported, the bot stays
    OUTCOME_MEMORY = 2      // an allocation failed at the memory limit
};

struct SSharedCall {
    std::atomic<uint32_t> state{CALL_IDLE};
    std::atomic<uint32_t> hostWaiting{0};  // the host sleeps on `state`: wake it
    int32_t withCells = 0;                 // host: the record carries the cells (else cells is null)
    int32_t outcome = OUTCOME_NONE;
    int32_t loaded = 0;                    // helper, at start: 1 when "update" is bound
    int32_t endSignal = 0;                 // helper, when it ends by a signal: which one
    uint64_t cellBytes = 0;                // host: bytes of the cell area after the first page
    char loadError[512] = {};              // helper, at start: why the library did not load
    SExchange record{};
};

// The cells start on the page after the shared header.
inline constexpr size_t cellsOffset = 4096;
static_assert(sizeof(SSharedCall) <= cellsOffset);
static_assert(std::atomic<uint32_t>::is_always_lock_free);

// The helper's fixed descriptor for the shared memory file.
inline constexpr int sharedFd = 3;
// With output capture: the helper's descriptor for the capture file, which it puts on its
// standard output and error just before it loads the library.
inline constexpr int outputFd = 4;
// The bot library, opened by the host: the helper makes its private copy from it.
inline constexpr int libraryFd = 5;
// The read end of a pipe whose write end only the host holds: closed when the host ends.
inline constexpr int lifelineFd = 6;
// From here on, one detached mount of the host's per shared file, in the order of the
// helper's arguments.
inline constexpr int firstSharedFd = 7;
inline constexpr size_t maxSharedFiles = 3;

}  // namespace VK::Sandbox
