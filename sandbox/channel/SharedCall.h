// What the host and the sandbox helper share for one bot: a page holding the hand-over word
// and the exchange record, followed by the cells of the bot's view of the map. Both sides
// map the same memory file; a call is handed over and back through the futex word `state`
// (HandOver.h).
//
// The helper's side of it is written by the bot's process and may hold anything: the host
// copies the record out with a fixed size and never takes a size or an offset from it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Exchange.h"
#include "tools/BotCallOutcome.h"

namespace VK::Sandbox {

// Values of SSharedCall::state.
enum ECallState : uint32_t {
    CALL_IDLE = 0,     // the helper waits for a call
    CALL_PENDING = 1,  // host: the record holds a call
    CALL_DONE = 2,     // helper: the record holds the answer (or, at start, `loaded` is set)
    CALL_QUIT = 3      // host: unload the library and end
};

// SSharedCall::outcome while a call is under way (set by the host before each call).
inline constexpr int32_t noOutcome = -1;

struct SSharedCall {
    std::atomic<uint32_t> state{CALL_IDLE};
    std::atomic<uint32_t> hostWaiting{0};  // the host sleeps on `state`: wake it
    // helper: the CPU it answered on, where the kernel will most likely wake it next. Only how
    // the host waits for it depends on it (spinning or sleeping for its answer, yielding or
    // not while it gets back into its wait), never what it is charged.
    std::atomic<int32_t> helperCpu{-1};
    int32_t withCells = 0;                 // host: the record carries the cells (else cells is null)
    // helper: an EBotCallOutcome. It names `failed` only when the bot ran out of memory;
    // every other failure the host sees for itself.
    int32_t outcome = noOutcome;
    int32_t loaded = 0;        // helper, at start: 1 when "update" is bound
    int32_t endSignal = 0;     // helper, when it ends by a signal: which one
    uint64_t cellBytes = 0;    // host: bytes of the cell area after the first page
    char loadError[512] = {};  // helper, at start: why the library did not load
    SExchange record{};
};

// The cells start on the page after the shared header.
inline constexpr size_t cellsOffset = 4096;
static_assert(sizeof(SSharedCall) <= cellsOffset);
static_assert(std::atomic<uint32_t>::is_always_lock_free);

// The helper's word for an outcome.
inline int32_t OutcomeWord(EBotCallOutcome outcome) { return static_cast<int32_t>(outcome); }

// What the helper said of the call it answered: anything but a word for `threw` or `failed`
// (none at all, or whatever a bot wrote there) counts as returned.
inline EBotCallOutcome AnsweredOutcome(int32_t word) {
    if (word == OutcomeWord(EBotCallOutcome::threw)) return EBotCallOutcome::threw;
    if (word == OutcomeWord(EBotCallOutcome::failed)) return EBotCallOutcome::failed;
    return EBotCallOutcome::returned;
}

}  // namespace VK::Sandbox
