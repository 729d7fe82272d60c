#include "Bot.h"

#include <stdexcept>

namespace VK {

int32_t CBot::TakeNextId() {
    // Bot ids count every bot created in this process: 0, 1, 2...
    static int32_t nextBotId = 0;
    return nextBotId++;
}

CBot::CBot(UpdateFunction entry) : id(TakeNextId()), update(entry) {}

CBot::CBot(std::unique_ptr<Sandbox::CSandboxChannel> channel)
    : id(TakeNextId()),
      // The library is in another process: a direct call is a failure, caught like a throw.
      update([](SExchange*) -> int { throw std::logic_error("sandboxed bot called in process"); }),
      sandbox(std::move(channel)) {}

}  // namespace VK
