// Bullets and grenades: everything that takes life. Every cell a bullet, a grenade or a
// blast ray passes gets one frame request, so a renderer can animate it.
#include <algorithm>
#include <limits>

#include "Game.h"

namespace VK {

namespace {

const char* ColourWord(int32_t team) { return team == TEAM_BLUE ? "blue" : "red"; }

constexpr uint32_t botFlags = CELL_BLUE | CELL_RED;

// Subtracts in 64 bits and floors at the int32 minimum instead of wrapping: life 3 and damage 5
// give -2.
int32_t LifeAfter(int32_t life, int32_t damage) {
    return static_cast<int32_t>(std::max<int64_t>(int64_t{life} - damage, std::numeric_limits<int32_t>::min()));
}

}  // namespace

// The shot flag is set for one render only and cleared before the cell is read back, so callers
// test the cell's other flags.
uint32_t CGame::ShowShot(int32_t x, int32_t y) {
    observers.Tell(&IMatchObserver::ShotShown, *this, x, y);
    map->CellAt(x, y) |= CELL_SHOT;
    Render(nullptr);
    map->CellAt(x, y) &= ~uint32_t{CELL_SHOT};
    return map->CellAt(x, y);
}

CBot* CGame::BotAt(int32_t x, int32_t y) {
    for (const auto& bot : bots)
        if (bot->x == x && bot->y == y) return bot.get();
    return nullptr;  // a cell left flagged by a bot that quit
}

void CGame::FireBullet(CBot& shooter, int32_t x, int32_t y, int32_t dx, int32_t dy) {
    // The range is unlimited: only a bot, a wall or the edge of the map ends a bullet.
    damageDealer = &shooter;
    for (; map->IsInside(x, y); x += dx, y += dy) {
        const uint32_t cell = ShowShot(x, y);
        // Any bot flag ends the bullet, even when no bot in play stands there, so the cell of a
        // bot that quit absorbs it.
        if (cell & botFlags) {
            if (CBot* target = BotAt(x, y)) BulletHit(shooter, *target, dx, dy);
            break;
        }
        // With a zero direction the bullet would stay on one cell, so it stops after that cell.
        if ((cell & CELL_WALL) || (dx == 0 && dy == 0)) break;
    }
    damageDealer = nullptr;
}

void CGame::BulletHit(const CBot& shooter, CBot& target, int32_t dx, int32_t dy) {
    const int32_t life = LifeAfter(target.life, rules->bulletDamage);
    char message[EXCHANGE_TEXT_SIZE];
    Format(message, "%s (%s) touched by %s (%s) (life : %d) %s", target.name.c_str(), ColourWord(target.team),
           shooter.name.c_str(), ColourWord(shooter.team), life, target.team == shooter.team ? "FRIENDLY FIRE !" : "");
    Damage(target, life, dx, dy, message);
}

void CGame::ThrowGrenade(CBot& thrower, int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t distance) {
    // The grenade starts on the thrower's own cell and advances while distance remains and the
    // next cell is inside the map and holds no wall, bot or grenade: distance 2 on an open row
    // lands two cells ahead, distance 0 lands on the thrower's cell.
    for (;;) {
        map->CellAt(x, y) |= CELL_GRENADE;
        Render(nullptr);
        const int32_t nx = x + dx, ny = y + dy;
        const bool lands = distance <= 0 || (dx == 0 && dy == 0) || !map->IsInside(nx, ny) ||
                           (map->CellAt(nx, ny) & (botFlags | CELL_WALL | CELL_GRENADE));
        if (lands) break;
        map->CellAt(x, y) &= ~uint32_t{CELL_GRENADE};
        --distance;
        x = nx;
        y = ny;
    }
    // The landing cell keeps its grenade flag, and the thrower is kept for hit and kill credit
    // when it explodes.
    grenades.push_back({x, y, 0, &thrower});
}

void CGame::TickGrenades() {
    for (size_t i = 0; i < grenades.size();) {
        SGrenade& grenade = grenades[i];
        // Age saturates instead of overflowing; with grenadeDuration 3 a grenade explodes on the
        // third tick.
        if (grenade.age < std::numeric_limits<int32_t>::max()) ++grenade.age;
        if (grenade.age < rules->grenadeDuration) {
            ++i;
            continue;
        }
        const SGrenade exploding = grenade;
        damageDealer = exploding.thrower;
        for (const auto& direction : DIRECTIONS)
            BlastRay(exploding.x + direction[0], exploding.y + direction[1], direction[0], direction[1], 0);
        damageDealer = nullptr;
        map->CellAt(exploding.x, exploding.y) &= ~uint32_t{CELL_GRENADE};
        // i is not advanced after the erase, because the next grenade moves into slot i.
        grenades.erase(grenades.begin() + static_cast<ptrdiff_t>(i));
    }
}

void CGame::BlastRay(int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t steps) {
    // Covers GrenadeArea + 1 cells, starting next to the grenade.
    for (; steps <= rules->grenadeArea && map->IsInside(x, y); x += dx, y += dy, ++steps) {
        const uint32_t cell = ShowShot(x, y);
        if (cell & botFlags) {
            if (CBot* target = BotAt(x, y)) BlastHit(*target, dx, dy);
            return;
        }
        if (cell & CELL_WALL) return;
    }
}

void CGame::BlastHit(CBot& target, int32_t dx, int32_t dy) {
    const int32_t life = LifeAfter(target.life, rules->grenadeDamage);
    char message[EXCHANGE_TEXT_SIZE];
    Format(message, "%s (%s) touched by grenade (life : %d)", target.name.c_str(), ColourWord(target.team), life);
    Damage(target, life, dx, dy, message);
}

void CGame::Damage(CBot& target, int32_t lifeLeft, int32_t dx, int32_t dy, const char* message) {
    target.life = lifeLeft;
    // damageDealer is set only during a bullet or a blast, so any other damage credits nobody;
    // hits on teammates count too.
    if (damageDealer) ++damageDealer->stats.hits;
    if (damageDealer && lifeLeft <= 0) ++damageDealer->stats.kills;
    ClearExchange();
    CallBot(target, BOT_TOUCHED, target.x, target.y, dx, dy);
    Render(message);
    if (target.life <= 0) Kill(target);
}

void CGame::Kill(CBot& target) {
    // Team flag, facing and any grenade flag go; a grenade lying here still explodes.
    map->CellAt(target.x, target.y) = CELL_DEAD;
    target.stats.exit = EBotExit::killed;
    char message[EXCHANGE_TEXT_SIZE];
    Format(message, "%s died", target.name.c_str());
    Render(message);
    RemoveBot(target);
}

}  // namespace VK
