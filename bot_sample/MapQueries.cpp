// The ninja-bot's queries on the map of the current record. They keep no state of their own.
#include <cstring>

#include "BotBrain.h"

namespace Zephrel {

namespace {

constexpr uint32_t OutsideCell = 0xFFFFFFFFu;

bool Carries(uint32_t cell, uint32_t flags) { return (cell & flags) != 0; }

}  // namespace

bool CBotBrain::IsInside(int64_t column, int64_t row) const {
    return record && record->cells && column >= 0 && row >= 0 && column < record->width &&
           row < record->height;
}

uint32_t CBotBrain::ReadCell(int32_t column, int32_t row) const {
    if (!IsInside(column, row)) return OutsideCell;
    return static_cast<uint32_t>(record->cells[static_cast<size_t>(row) * record->width + column]);
}

void CBotBrain::DecodeFacing(int32_t column, int32_t row, int32_t& stepX, int32_t& stepY) const {
    if (!IsInside(column, row)) {
        stepX = 0;
        stepY = 0;
        return;
    }
    const uint32_t cell = ReadCell(column, row);
    for (int i = 0; i < 8; ++i) {
        if (cell & (1u << i)) {
            stepX = DIRECTIONS[i][0];
            stepY = DIRECTIONS[i][1];
            return;
        }
    }
    // No facing bit: the outputs keep what they held.
}

bool CBotBrain::IsOpenNeighbour(int32_t dx, int32_t dy) const {
    const int64_t column = int64_t{x} + dx;
    const int64_t row = int64_t{y} + dy;
    return IsInside(column, row) && !Carries(ReadCell(static_cast<int32_t>(column), static_cast<int32_t>(row)), CELL_WALL);
}

// The look-out for grenades runs along the bot's facing, not along the step: that is how the
// bot plays.
bool CBotBrain::IsSafeStep(int32_t dx, int32_t dy) const {
    const int64_t nx = int64_t{x} + dx;
    const int64_t ny = int64_t{y} + dy;
    if (!IsInside(nx, ny)) return false;
    if (Carries(ReadCell(static_cast<int32_t>(nx), static_cast<int32_t>(ny)),
                CELL_BLUE | CELL_RED | CELL_WALL | CELL_GRENADE)) {
        return false;
    }
    for (int64_t k = 1; k < grenadeArea; ++k) {
        const int64_t mx = nx + k * facingX;
        const int64_t my = ny + k * facingY;
        if (!IsInside(mx, my)) return true;
        if (Carries(ReadCell(static_cast<int32_t>(mx), static_cast<int32_t>(my)), CELL_GRENADE)) return false;
    }
    return true;
}

bool CBotBrain::EnemyInSight(int32_t column, int32_t row, int32_t dx, int32_t dy, int32_t& distance) const {
    distance = 0;
    int64_t c = column;
    int64_t r = row;
    // Any real direction leaves the map within this many steps; it also ends a (0, 0) look.
    const int64_t limit = record ? int64_t{record->width} + record->height + 2 : 0;
    while (distance <= limit) {
        c += dx;
        r += dy;
        ++distance;
        if (!IsInside(c, r)) return false;
        const uint32_t cell = ReadCell(static_cast<int32_t>(c), static_cast<int32_t>(r));
        if (Carries(cell, ownTeamFlag)) return false;
        if (Carries(cell, CELL_WALL)) return false;
        if (Carries(cell, enemyTeamFlag)) return true;
    }
    return false;
}

bool CBotBrain::AlignedDirection(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY, int32_t& dx,
                                 int32_t& dy) {
    const int64_t ex = int64_t{toX} - fromX;
    const int64_t ey = int64_t{toY} - fromY;
    const auto clamp = [](int64_t v) { return static_cast<int32_t>(v > 0 ? 1 : (v < 0 ? -1 : 0)); };
    if (ex == 0 || ey == 0 || ex == ey || ex == -ey) {
        dx = clamp(ex);
        dy = clamp(ey);
        return true;
    }
    return false;
}

int32_t CBotBrain::CountTeams() {
    ownCount = 0;
    enemyCount = 0;
    for (size_t i = 0; i + 1 < freeCells.size(); i += 2) {
        if (!IsInside(freeCells[i], freeCells[i + 1])) continue;
        const uint32_t cell = ReadCell(freeCells[i], freeCells[i + 1]);
        if (Carries(cell, ownTeamFlag)) {
            ++ownCount;
        } else if (Carries(cell, enemyTeamFlag)) {
            ++enemyCount;
        }
    }
    return ownCount - enemyCount;
}

bool CBotBrain::TrackTarget() {
    if (targetX != -1) {
        if (IsInside(targetX, targetY) && Carries(ReadCell(targetX, targetY), enemyTeamFlag)) {
            DecodeFacing(targetX, targetY, targetFacingX, targetFacingY);
            ++targetStill;
            return true;
        }
        // Lost: a neighbour of its old cell is most likely where it went.
        for (const auto& step : DIRECTIONS) {
            const int64_t nx = int64_t{targetX} + step[0];
            const int64_t ny = int64_t{targetY} + step[1];
            if (!IsInside(nx, ny)) continue;
            if (!Carries(ReadCell(static_cast<int32_t>(nx), static_cast<int32_t>(ny)), enemyTeamFlag)) continue;
            targetX = static_cast<int32_t>(nx);
            targetY = static_cast<int32_t>(ny);
            DecodeFacing(targetX, targetY, targetFacingX, targetFacingY);
            targetStill = 0;
            return true;
        }
    }
    // Otherwise the first enemy in row-major order, not the nearest one.
    for (size_t i = 0; i + 1 < freeCells.size(); i += 2) {
        if (!IsInside(freeCells[i], freeCells[i + 1])) continue;
        if (!Carries(ReadCell(freeCells[i], freeCells[i + 1]), enemyTeamFlag)) continue;
        targetX = freeCells[i];
        targetY = freeCells[i + 1];
        DecodeFacing(targetX, targetY, targetFacingX, targetFacingY);
        targetStill = 0;
        return true;
    }
    targetX = -1;
    targetY = -1;
    return false;
}

void CBotBrain::BuildFreeCells() {
    freeCells.clear();
    if (!IsInside(0, 0)) return;
    for (int32_t row = 0; row < record->height; ++row) {
        for (int32_t column = 0; column < record->width; ++column) {
            if (Carries(ReadCell(column, row), CELL_WALL)) continue;
            freeCells.push_back(column);
            freeCells.push_back(row);
        }
    }
}

// The bot's texts are its own constants, far shorter than the field; the copy is still cut
// to the field so that no text can run past it.
void CBotBrain::WriteText(const char* text) {
    if (!text) text = "";
    const size_t length = strnlen(text, EXCHANGE_TEXT_SIZE - 1);
    std::memcpy(record->text, text, length);
    record->text[length] = '\0';
}

}  // namespace Zephrel
