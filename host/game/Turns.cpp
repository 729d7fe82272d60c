// Turns: every bot in turn order is asked for its action, which is carried out at once.
#include <algorithm>
#include <cstring>
#include <string>

#include "Game.h"

namespace VK {

namespace {

int32_t ClampUnit(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, -1, 1)); }

}  // namespace

void CGame::PlayTurns() {
    PlayPass(false);
    if (settings.sharedTime) PlayPass(true);
}

void CGame::PlayPass(bool extraTurns) {
    // A bot removed during the pass is skipped; removed bots stay alive until the match
    // ends, so the pointers of the pass stay valid.
    passOrder.clear();
    for (const auto& bot : bots) passOrder.push_back(bot.get());
    const uint64_t removalsBefore = removals;
    for (CBot* bot : passOrder) {
        if (removals != removalsBefore && !IsInPlay(*bot)) continue;
        // Extra turns go to the side that has spent no more time, compared afresh each time.
        if (extraTurns && (bot->team == TEAM_BLUE ? redTime < blueTime : blueTime < redTime)) continue;
        PlayTurn(*bot);
    }
}

void CGame::PlayTurn(CBot& bot) {
    ClearExchange();
    CallBot(bot, BOT_TURN, bot.x, bot.y, bot.facingX, bot.facingY);
    const bool hasFacing = bot.facingX != 0 || bot.facingY != 0;
    switch (exchange.command) {
    case ACT_MOVE:
        MoveBot(bot, exchange.args[0], exchange.args[1], exchange.args[2], exchange.args[3]);
        break;
    case ACT_FIRE:
        if (hasFacing) ++bot.stats.bullets;
        if (hasFacing) FireBullet(bot, bot.x + bot.facingX, bot.y + bot.facingY, bot.facingX, bot.facingY);
        break;
    case ACT_TEAM_TALK:
        RelayTalk(bot, false);
        break;
    case ACT_TALK:
        RelayTalk(bot, true);
        break;
    case ACT_GRENADE:
        if (hasFacing && bot.grenadesLeft > 0) {
            --bot.grenadesLeft;
            ++bot.stats.grenadesThrown;
            ThrowGrenade(bot, bot.x, bot.y, bot.facingX, bot.facingY, exchange.args[0]);
        }
        break;
    case ACT_QUIT:
        // The cell keeps the bot's flag: it still blocks steps and stops shots.
        bot.stats.exit = EBotExit::quit;
        RemoveBot(bot);
        break;
    default:
        break;  // ACT_WAIT and anything else
    }
}

void CGame::MoveBot(CBot& bot, int32_t tx, int32_t ty, int32_t wx, int32_t wy) {
    // Turning takes two moves: the first drops the old facing, the second sets the new one.
    const bool keepsWanted = (bot.facingX == 0 && bot.facingY == 0) || (bot.facingX == wx && bot.facingY == wy);
    bot.facingX = keepsWanted ? ClampUnit(wx) : 0;
    bot.facingY = keepsWanted ? ClampUnit(wy) : 0;

    const int32_t nx = bot.x + ClampUnit(int64_t{tx} - bot.x);
    const int32_t ny = bot.y + ClampUnit(int64_t{ty} - bot.y);
    const uint32_t team = static_cast<uint32_t>(bot.team);
    if (map->IsInside(nx, ny) && !(map->CellAt(nx, ny) & (CELL_WALL | CELL_BLUE | CELL_RED))) {
        map->CellAt(bot.x, bot.y) &= ~(CELL_FACING | team);
        map->CellAt(nx, ny) |= team;
        bot.x = nx;
        bot.y = ny;
    }
    uint32_t& cell = map->CellAt(bot.x, bot.y);
    cell = (cell & ~uint32_t{CELL_FACING}) | FacingBit(bot.facingX, bot.facingY);
}

void CGame::RelayTalk(CBot& speaker, bool toEverybody) {
    if (rules->chat == 0) return;
    const std::string text(exchange.text, strnlen(exchange.text, EXCHANGE_TEXT_SIZE - 1));
    int32_t args[EXCHANGE_ARG_COUNT];
    std::memcpy(args, exchange.args, sizeof args);

    if (toEverybody) Render(text.c_str());
    const int32_t code = toEverybody ? BOT_TALK : BOT_TEAM_TALK;
    // A listener whose process fails leaves the list while the relay goes on: walk a copy.
    talkOrder.clear();
    for (const auto& bot : bots) talkOrder.push_back(bot.get());
    const uint64_t removalsBefore = removals;
    for (CBot* listening : talkOrder) {
        if (removals != removalsBefore && !IsInPlay(*listening)) continue;
        CBot& listener = *listening;
        if (!toEverybody && listener.team != speaker.team) continue;
        std::memcpy(exchange.args, args, sizeof args);
        CallBot(listener, code, args[0], args[1], args[2], args[3], text.c_str());
    }
    Render(nullptr);
}

}  // namespace VK
