// VK::EBotCallOutcome: how one call of a bot's update went, wherever the bot runs. The match
// hears it from the bot's link (game/BotLink.h); a bot in a process of its own names it in
// the page it shares with the host (sandbox/channel/SharedCall.h).
#pragma once

#include <cstdint>

namespace VK {

// `failed`: the bot is gone for good (its process died, overran a limit); its link says why
// and it gets no further call.
enum class EBotCallOutcome : int32_t { returned, threw, failed };

}  // namespace VK
