// Match start: the renderer wakes, the bots learn the rules, join, and are placed.
#include <algorithm>
#include <cstring>

#include "Game.h"
#include "Random.h"

namespace VK {

// The order is needed: the renderer starts before any bot is called, every bot gets the rules
// before any bot joins, and the turn order is built after all joins, so bots that were rejected or
// left without a spawn are already out of the list.
void CGame::Start() {
    started = true;
    observers.Tell(&IMatchObserver::MatchStarting, *this);

    ClearExchange();
    exchange.command = RENDER_START;
    CallRenderer(true);

    for (const auto& bot : bots) {
        ClearExchange();
        SendRules(*bot);
    }

    cellBuffer.Allocate(static_cast<size_t>(map->CellCount()), map->cells.get());
    exchange.cells = cellBuffer.get();

    // Joining may remove the bot from the list, so walk a copy.
    std::vector<CBot*> joining;
    for (const auto& bot : bots) joining.push_back(bot.get());
    for (CBot* bot : joining) JoinBot(*bot);

    BuildTurnOrder();
    observers.Tell(&IMatchObserver::MatchStarted, *this);
}

void CGame::JoinBot(CBot& bot) {
    bot.team = -1;
    ClearExchange();
    int32_t draws[4];
    for (int32_t& draw : draws) draw = NextRandom();
    // The draws are passed last-first: the first draw becomes the fourth argument, so reordering
    // them hands bots other values for the same seed.
    CallBot(bot, BOT_JOIN, draws[3], draws[2], draws[1], draws[0]);

    int32_t team = exchange.args[1];
    // Without a BOT_JOIN answer naming TEAM_BLUE or TEAM_RED the bot is told BOT_DEAD and retired
    // directly, as no team count was raised yet.
    if (exchange.command != BOT_JOIN || (team != TEAM_BLUE && team != TEAM_RED)) {
        bot.stats.exit = EBotExit::rejected;
        observers.Tell(&IMatchObserver::JoinRejected, *this, bot);
        ClearExchange();
        CallBot(bot, BOT_DEAD, 0, 0, 0, 0);
        Retire(bot);
        return;
    }

    bot.name.assign(exchange.text, strnlen(exchange.text, EXCHANGE_TEXT_SIZE - 1));
    // A nonzero forced team wins: a bot asking for red while forced to blue plays blue with
    // swapsColours set.
    if (bot.forcedTeam != 0) {
        bot.swapsColours = team != bot.forcedTeam;
        team = bot.forcedTeam;
    }
    bot.team = team;
    bot.link->Joined(bot.name, bot.file);
    bot.life = rules->botLife;
    bot.grenadesLeft = rules->botGrenades;
    bot.x = bot.y = -1;
    bot.facingX = bot.facingY = 0;
    // Raised before the spawn check so that RemoveBot in the no-spawn branch can lower it again.
    ++(team == TEAM_BLUE ? blueCount : redCount);

    // Spawns leave the map's own list from the front, so each is used once and in list order.
    std::vector<SPoint>& spawns = team == TEAM_BLUE ? map->blueSpawns : map->redSpawns;
    if (spawns.empty()) {
        bot.stats.exit = EBotExit::rejected;
        observers.Tell(&IMatchObserver::NoSpawnLeft, *this, bot,
                       static_cast<size_t>((team == TEAM_BLUE ? blueCount : redCount) - 1));
        RemoveBot(bot);
        return;
    }
    bot.x = spawns.front().x;
    bot.y = spawns.front().y;
    spawns.erase(spawns.begin());
    map->CellAt(bot.x, bot.y) = static_cast<uint32_t>(team);

    ClearExchange();
    CallBot(bot, BOT_PLACED, bot.x, bot.y, 0, 0);
}

void CGame::BuildTurnOrder() {
    std::vector<std::unique_ptr<CBot>> blue, red;
    for (auto& bot : bots) (bot->team == TEAM_BLUE ? blue : red).push_back(std::move(bot));
    bots.clear();
    // Red goes first and the larger team's extra bots go last: red A, B, C and blue X give A, X,
    // B, C.
    for (size_t i = 0; i < std::max(blue.size(), red.size()); ++i) {
        if (i < red.size()) bots.push_back(std::move(red[i]));
        if (i < blue.size()) bots.push_back(std::move(blue[i]));
    }
}

void CGame::RemoveBot(CBot& bot) {
    if (!IsInPlay(bot)) return;  // already out: its process failed while it was being hit
    --(bot.team == TEAM_BLUE ? blueCount : redCount);
    ClearExchange();
    CallBot(bot, BOT_DEAD, 0, 0, 0, 0);
    Retire(bot);
}

void CGame::Retire(CBot& bot) {
    auto it = std::find_if(bots.begin(), bots.end(), [&](const auto& b) { return b.get() == &bot; });
    if (it == bots.end()) return;
    bot.stats.cycles = cycle;
    removedBots.push_back(std::move(*it));
    bots.erase(it);
    ++removals;
}

bool CGame::IsInPlay(const CBot& bot) const {
    return std::any_of(bots.begin(), bots.end(), [&](const auto& b) { return b.get() == &bot; });
}

}  // namespace VK
