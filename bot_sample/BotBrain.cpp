// The ninja-bot's answers to the host and its turn logic in each mode.
#include "BotBrain.h"

#include <new>

namespace Zephrel {

namespace {

constexpr int32_t ThrowDistance = 999;  // beyond any map: the grenade flies until stopped
constexpr int32_t BurstTurns = 20;
constexpr int32_t ReviewInterval = 1000;
constexpr int32_t HuntStopDistance = 3;
constexpr int32_t ChargeStopDistance = 2;

const char* const Name = "ninja-bot";
const char* const Shout = "Henshin!";
const char* const Taunt = "Your are dead but you don't know it yet!";

int32_t Clamp(int64_t value) { return value > 0 ? 1 : (value < 0 ? -1 : 0); }

}  // namespace

void CBotBrain::Update(SExchange* exchange) {
    record = exchange;
    if (!record) return;
    const int32_t command = record->command;
    try {
        switch (command) {
        case BOT_RULES:
            grenadeArea = record->args[1];
            grenadesLeft = record->args[5];
            break;
        case BOT_JOIN:
            random.srand(static_cast<uint32_t>(record->args[0]));
            BuildFreeCells();
            Join();
            break;
        case BOT_PLACED:
            x = record->args[0];
            y = record->args[1];
            facingX = record->args[2];
            facingY = record->args[3];
            break;
        case BOT_TURN:
            PlayTurn();
            break;
        case BOT_TEAM_TALK:
            mode = ModeHunt;
            break;
        default:
            break;  // the record stays as the host wrote it
        }
    } catch (const std::bad_alloc&) {
        // No memory for the free cells, the path or the finder: play on without them.
        path.clear();
        if (command == BOT_JOIN) {
            freeCells.clear();
            Join();
        } else if (command == BOT_TURN) {
            record->command = ACT_WAIT;
        }
    }
}

void CBotBrain::Join() {
    record->command = BOT_JOIN;
    record->args[1] = TEAM_BLUE;
    WriteText(Name);
}

void CBotBrain::PlayTurn() {
    // A bursting bot fires blind and does not look at where it stands.
    if (mode != ModeBurst) {
        x = record->args[0];
        y = record->args[1];
        facingX = record->args[2];
        facingY = record->args[3];
    }
    switch (mode) {
    case ModeHunt: TurnHunt(); break;
    case ModeBurst: TurnBurst(); break;
    case ModeCharge: TurnCharge(); break;
    case ModePatrol: TurnPatrol(); break;
    default: break;
    }
}

bool CBotBrain::FireAlongFacing() {
    if (facingX == 0 && facingY == 0) return false;
    int32_t distance = 0;
    if (!EnemyInSight(x, y, facingX, facingY, distance)) return false;
    if (grenadesLeft > 0 && distance > grenadeArea) {
        --grenadesLeft;
        record->args[0] = ThrowDistance;
        record->command = ACT_GRENADE;
    } else {
        record->command = ACT_FIRE;
    }
    return true;
}

bool CBotBrain::EngageAlong(int32_t dx, int32_t dy) {
    int32_t distance = 0;
    if (!EnemyInSight(x, y, dx, dy, distance)) return false;
    if (facingX == dx && facingY == dy) {
        FireAlongFacing();
        mode = ModeBurst;
        burstLeft = BurstTurns;
    } else {
        record->command = ACT_MOVE;
        record->args[2] = dx;
        record->args[3] = dy;
    }
    return true;
}

void CBotBrain::TurnBurst() {
    record->command = ACT_FIRE;
    if (--burstLeft <= 0) mode = ModeHunt;
}

void CBotBrain::StepTo(const SPathNode* node) {
    record->args[0] = node->x;
    record->args[1] = node->y;
    record->args[2] = node->x - x;
    record->args[3] = node->y - y;
    path.pop_back();
}

void CBotBrain::TurnHunt() {
    TrackTarget();
    // Takes effect next turn; this one is still played as a hunt.
    if (targetStill > 0) mode = ModeCharge;

    int32_t dx = 0;
    int32_t dy = 0;
    if (AlignedDirection(x, y, targetX, targetY, dx, dy) && EngageAlong(dx, dy)) return;

    if (random.rand() % 100 == 0) {
        record->command = ACT_TALK;
        WriteText(Taunt);
        return;
    }

    record->command = ACT_MOVE;
    if (targetStill == 0) {
        pathFinder.Prepare(record);
        pathFinder.Search(path, x, y, targetX, targetY, targetFacingX, targetFacingY, HuntStopDistance,
                          &CPathFinder::FacingHeuristic);
    }
    if (!path.empty()) {
        const SPathNode* next = path.back();
        int32_t distance = 0;
        const bool exposed = AlignedDirection(next->x, next->y, targetX, targetY, dx, dy) &&
                             EnemyInSight(next->x, next->y, dx, dy, distance);
        if (!exposed) {
            StepTo(next);
            return;
        }
    }
    // Face the cell the target walks into next.
    record->args[2] = Clamp(int64_t{targetX} + targetFacingX - x);
    record->args[3] = Clamp(int64_t{targetY} + targetFacingY - y);
}

void CBotBrain::TurnCharge() {
    if (FireAlongFacing()) return;
    TrackTarget();
    record->command = ACT_MOVE;
    pathFinder.Prepare(record);
    pathFinder.Search(path, x, y, targetX, targetY, targetFacingX, targetFacingY, ChargeStopDistance,
                      &CPathFinder::ChebyshevHeuristic);
    if (!path.empty()) {
        StepTo(path.back());
        return;
    }
    record->args[2] = Clamp(int64_t{targetX} - x);
    record->args[3] = Clamp(int64_t{targetY} - y);
}

void CBotBrain::TurnPatrol() {
    if (FireAlongFacing()) return;

    // Review: is the team ahead, or are few enemies left?
    if (patrolCountdown == 0) patrolCountdown = random.rand() % ReviewInterval;  // first review only
    if (--patrolCountdown <= 0) {
        patrolCountdown = ReviewInterval;
        CountTeams();
        if (ownCount - enemyCount > 1 || enemyCount <= 2) {
            mode = ModeHunt;
            record->command = ACT_TEAM_TALK;
            WriteText(Shout);
            return;
        }
    }

    record->command = ACT_MOVE;
    // Look around: the next notch clockwise whose neighbour is open.
    if (facingX != 0 || facingY != 0) {
        for (int i = 0; i < 8; ++i) {
            scanIndex = (scanIndex + 1) % 8;
            ++scanSteps;
            if (IsOpenNeighbour(DIRECTIONS[scanIndex][0], DIRECTIONS[scanIndex][1])) break;
        }
    }
    record->args[2] = DIRECTIONS[scanIndex][0];
    record->args[3] = DIRECTIONS[scanIndex][1];
    if (scanSteps < 8) return;
    WanderStep();
}

void CBotBrain::WanderStep() {
    scanSteps = 0;
    const int32_t turn = (random.rand() & 1) ? 7 : 1;  // one notch counter-clockwise or clockwise
    const int32_t veer = (wanderIndex + turn) % 8;
    int32_t index = wanderIndex;
    if (wanderSteps > 7 && IsSafeStep(DIRECTIONS[veer][0], DIRECTIONS[veer][1])) {
        index = veer;
        wanderX = DIRECTIONS[index][0];
        wanderY = DIRECTIONS[index][1];
        wanderSteps = 0;
    } else {
        // Blocked: try other directions in a widening pattern; after eight failures the last
        // one computed is kept untested.
        for (int32_t i = 0; i < 8 && !IsSafeStep(wanderX, wanderY); ++i) {
            index = (index + i + turn) % 8;
            wanderX = DIRECTIONS[index][0];
            wanderY = DIRECTIONS[index][1];
            wanderSteps = 0;
        }
    }
    wanderIndex = index;
    ++wanderSteps;

    int32_t distance = 0;
    const int32_t aheadX = x + wanderX;
    const int32_t aheadY = y + wanderY;
    if (EnemyInSight(aheadX, aheadY, wanderX, wanderY, distance)) return;
    record->args[0] = aheadX;
    record->args[1] = aheadY;
}

}  // namespace Zephrel
