// CBotBrain is the whole memory of one ninja-bot and its answer to every host call: a
// patrol that looks around and wanders, then hunting, charging and burst fire once its team
// decides to attack. It always plays blue against red.
//
// It is not the export: Zephrel.cpp holds the one brain of a library in a static and hands
// it each record. The brain never writes the record's cells.
#pragma once

#include <cstdint>
#include <vector>

#include "BotRandom.h"
#include "Exchange.h"
#include "PathFinder.h"

namespace Zephrel {

enum EMode : int32_t {
    ModeHunt = 1,
    ModeBurst = 4,
    ModeCharge = 5,
    ModePatrol = 6,
};

class CBotBrain {
public:
    // Called by the export on every host call; answers in the same record.
    void Update(SExchange* exchange);

    // Own state.
    int32_t x = 0;
    int32_t y = 0;
    int32_t facingX = 0;
    int32_t facingY = 0;
    uint32_t ownTeamFlag = TEAM_BLUE;
    int32_t ownCount = 0;
    int32_t enemyCount = 0;
    int32_t targetX = -1;
    int32_t targetY = -1;
    int32_t targetFacingX = 0;
    int32_t targetFacingY = 0;
    uint32_t enemyTeamFlag = TEAM_RED;
    int32_t targetStill = 0;
    int32_t grenadesLeft = 0;
    int32_t grenadeArea = 0;
    int32_t mode = ModePatrol;
    int32_t burstLeft = 0;
    std::vector<SPathNode*> path;  // path.back() is the next step
    std::vector<int32_t> freeCells;  // column, row pairs of every non-wall cell, row-major
    SExchange* record = nullptr;     // the record of the current call

    // Patrol state. The wander direction starts as direction 0, which wanderIndex names.
    int32_t patrolCountdown = 0;
    int32_t scanIndex = 0;
    int32_t scanSteps = 0;
    int32_t wanderIndex = 0;
    int32_t wanderSteps = 0;
    int32_t wanderX = DIRECTIONS[0][0];
    int32_t wanderY = DIRECTIONS[0][1];

    CBotRandom random;
    CPathFinder pathFinder;

    // Map queries on the record's map (MapQueries.cpp). Bounds are tested before every read.
    uint32_t ReadCell(int32_t column, int32_t row) const;
    void DecodeFacing(int32_t column, int32_t row, int32_t& stepX, int32_t& stepY) const;
    bool IsOpenNeighbour(int32_t dx, int32_t dy) const;
    bool IsSafeStep(int32_t dx, int32_t dy) const;
    bool EnemyInSight(int32_t column, int32_t row, int32_t dx, int32_t dy, int32_t& distance) const;
    static bool AlignedDirection(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY,
                                 int32_t& dx, int32_t& dy);
    int32_t CountTeams();
    bool TrackTarget();
    void BuildFreeCells();
    void WriteText(const char* text);

    // Turn logic (BotBrain.cpp), one operation per mode; each writes the answer.
    void PlayTurn();
    void TurnHunt();
    void TurnBurst();
    void TurnCharge();
    void TurnPatrol();
    bool FireAlongFacing();
    bool EngageAlong(int32_t dx, int32_t dy);

private:
    bool IsInside(int64_t column, int64_t row) const;
    void Join();
    void StepTo(const SPathNode* node);
    void WanderStep();
};

}  // namespace Zephrel
