/*
 * starter.c - a whole Varnok bot in one C file. Copy it to start your own.
 *
 * A bot is a shared library with one export, update(). The host calls it with one record,
 * SExchange (include/Exchange.h): `command` says why it calls, `args`, `text` and the map
 * copy (`width`, `height`, `cells`) say the rest. The bot answers by writing into the same
 * record before it returns. The calls of a match, in order:
 *
 *   BOT_RULES      args[0..6]: the rules (args[1] grenade area, args[5] grenades)
 *   BOT_JOIN       answer: command BOT_JOIN, args[1] the team, text the name
 *   BOT_PLACED     args[0], args[1]: the start cell
 *   BOT_TURN       args[0..3]: own cell and facing, plus the map; answer one action
 *   BOT_TEAM_TALK, BOT_TALK    what a bot said (text, args)
 *   BOT_TOUCHED    it was hit; all arguments 0 when the match is over
 *   BOT_DEAD       it is out of the match; no call follows
 *
 * This bot plays red as "starter-bot". Each turn it
 *   1. shoots when an enemy stands in its line of fire: a grenade when the enemy is too far
 *      for the blast to reach back, else a bullet;
 *   2. otherwise turns to face the nearest enemy that stands on a line with it;
 *   3. otherwise steps along a shortest path to the nearest enemy;
 *   4. otherwise waits.
 *
 * All its memory is the static variables below. The host loads every bot file as a library
 * of its own, so four copies of this file's library are four bots with four memories.
 */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "Exchange.h"

#define NAME "starter-bot"
#define MY_TEAM TEAM_RED      /* a team code is also the cell flag of that team's bots */
#define ENEMY_TEAM TEAM_BLUE

static int32_t grenadeArea;   /* from BOT_RULES */
static int32_t grenadesLeft;
static int32_t *cameFrom;     /* breadth-first search: the cell each cell was reached from */
static int32_t *queue;
static size_t searchCells;    /* cells the two arrays have room for */

static int IsInside(const SExchange *r, int64_t x, int64_t y)
{
    return r->cells != NULL && x >= 0 && y >= 0 && x < r->width && y < r->height;
}

/* Only for cells inside the map. */
static uint32_t CellAt(const SExchange *r, int32_t x, int32_t y)
{
    return (uint32_t)r->cells[(size_t)y * (size_t)r->width + (size_t)x];
}

/* The distance to the enemy a bullet fired from (x, y) along (dx, dy) would hit, or 0 when
 * it would hit a team mate or a wall, or leave the map, first. */
static int32_t EnemyInLine(const SExchange *r, int32_t x, int32_t y, int32_t dx, int32_t dy)
{
    int32_t distance = 0;
    for (;;) {
        x += dx;
        y += dy;
        ++distance;
        if (!IsInside(r, x, y)) return 0;
        uint32_t cell = CellAt(r, x, y);
        if (cell & ENEMY_TEAM) return distance;
        if (cell & (MY_TEAM | CELL_WALL)) return 0;
    }
}

static void Shoot(SExchange *r, int32_t distance)
{
    /* The grenade lands in front of the enemy, and each blast ray reaches GrenadeArea + 1
     * cells: throw only from farther than that. */
    if (grenadesLeft > 0 && distance - 1 > grenadeArea + 1) {
        --grenadesLeft;
        r->command = ACT_GRENADE;
        r->args[0] = distance;
    } else {
        r->command = ACT_FIRE;
    }
}

static int Reserve(size_t cells)
{
    if (cells <= searchCells) return 1;
    int32_t *from = realloc(cameFrom, cells * sizeof *from);
    if (from == NULL) return 0;
    cameFrom = from;
    int32_t *next = realloc(queue, cells * sizeof *next);
    if (next == NULL) return 0;
    queue = next;
    searchCells = cells;
    return 1;
}

static void ForgetSearch(void)
{
    free(cameFrom);
    free(queue);
    cameFrom = queue = NULL;
    searchCells = 0;
}

/* Breadth-first search from (x, y) over free cells, eight directions, until a cell next to
 * an enemy is taken; writes the first step of the way there. 0 when no enemy can be reached
 * or one is already next to the bot. */
static int FirstStepToEnemy(const SExchange *r, int32_t x, int32_t y, int32_t *stepX, int32_t *stepY)
{
    if (!IsInside(r, x, y) || (int64_t)r->width * r->height > INT32_MAX) return 0;
    const int32_t width = r->width, cells = r->width * r->height;
    if (!Reserve((size_t)cells)) return 0;
    for (int32_t i = 0; i < cells; ++i) cameFrom[i] = -1;

    const int32_t start = y * width + x;
    int32_t head = 0, tail = 0;
    cameFrom[start] = start;
    queue[tail++] = start;
    while (head < tail) {
        const int32_t at = queue[head++], ax = at % width, ay = at / width;
        for (int d = 0; d < 8; ++d) {
            const int32_t nx = ax + DIRECTIONS[d][0], ny = ay + DIRECTIONS[d][1];
            if (!IsInside(r, nx, ny)) continue;
            const int32_t n = ny * width + nx;
            const uint32_t cell = CellAt(r, nx, ny);
            if (cell & ENEMY_TEAM) {
                if (at == start) return 0;
                int32_t step = at;  /* walk back to the cell next to the start */
                while (cameFrom[step] != start) step = cameFrom[step];
                *stepX = step % width - x;
                *stepY = step / width - y;
                return 1;
            }
            if (cameFrom[n] != -1 || (cell & (CELL_WALL | CELL_BLUE | CELL_RED | CELL_GRENADE))) continue;
            cameFrom[n] = at;
            queue[tail++] = n;
        }
    }
    return 0;
}

static void PlayTurn(SExchange *r)
{
    const int32_t x = r->args[0], y = r->args[1], facingX = r->args[2], facingY = r->args[3];

    /* 1. An enemy in the line of fire. */
    if (facingX != 0 || facingY != 0) {
        int32_t distance = EnemyInLine(r, x, y, facingX, facingY);
        if (distance > 0) {
            Shoot(r, distance);
            return;
        }
    }

    /* 2. An enemy on a row, column or diagonal: face it. Turning takes two moves, since the
     *    host first drops the old facing and sets the new one on the next move. */
    int best = -1;
    int32_t bestDistance = 0;
    for (int d = 0; d < 8; ++d) {
        int32_t distance = EnemyInLine(r, x, y, DIRECTIONS[d][0], DIRECTIONS[d][1]);
        if (distance > 0 && (best < 0 || distance < bestDistance)) {
            best = d;
            bestDistance = distance;
        }
    }
    if (best >= 0) {
        r->command = ACT_MOVE;
        r->args[0] = x;  /* target: its own cell, so it turns without stepping */
        r->args[1] = y;
        r->args[2] = DIRECTIONS[best][0];
        r->args[3] = DIRECTIONS[best][1];
        return;
    }

    /* 3. Walk toward the nearest enemy, looking where it goes. */
    int32_t stepX, stepY;
    if (FirstStepToEnemy(r, x, y, &stepX, &stepY)) {
        r->command = ACT_MOVE;
        r->args[0] = x + stepX;
        r->args[1] = y + stepY;
        r->args[2] = stepX;
        r->args[3] = stepY;
        return;
    }

    /* 4. Nothing to do. */
    r->command = ACT_WAIT;
}

int update(SExchange *record)
{
    switch (record->command) {
    case BOT_RULES:
        grenadeArea = record->args[1];
        grenadesLeft = record->args[5];
        break;
    case BOT_JOIN:
        record->command = BOT_JOIN;  /* leaving any other code here declines to play */
        record->args[1] = MY_TEAM;
        strcpy(record->text, NAME);
        break;
    case BOT_TURN:
        PlayTurn(record);
        break;
    case BOT_TOUCHED:
        /* During play a hit always has a direction; none means the match is over. */
        if (record->args[2] == 0 && record->args[3] == 0) ForgetSearch();
        break;
    case BOT_DEAD:
        ForgetSearch();
        break;
    default:
        break;  /* BOT_PLACED and talk: nothing to do */
    }
    return 0;
}
