#include "Bot.h"

#include "HostBotLink.h"

namespace VK {

int32_t CBot::TakeNextId() {
    // Bot ids count every bot created in this process: 0, 1, 2...
    static int32_t nextBotId = 0;
    return nextBotId++;
}

CBot::CBot(UpdateFunction entry)
    : id(TakeNextId()), update(entry), link(std::make_unique<CHostBotLink>(entry, nullptr)) {}

CBot::CBot(std::unique_ptr<IBotLink> link) : id(TakeNextId()), link(std::move(link)) {}

}  // namespace VK
