/*
 * Exchange.h - the one contract between the Varnok host and its plug-ins.
 *
 * The host owns one SExchange record for the whole match and passes its address on every
 * call: it writes a command code and arguments, calls the plug-in's export, and after a
 * bot call reads the bot's answer from the same record. A plug-in may write anything into
 * the record during a call and must not touch it between calls.
 *
 * Plain C on purpose: a bot may be written in C99 or C++. Nothing else is shared between
 * the host and the plug-ins.
 */
#ifndef VARNOK_EXCHANGE_H
#define VARNOK_EXCHANGE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define EXCHANGE_TEXT_SIZE 1024
#define EXCHANGE_ARG_COUNT 7

typedef struct SExchange {
    int32_t command;                 /* command code; a bot answers BOT_JOIN and BOT_TURN here */
    int32_t mapId;                   /* map header: 0 unless the command carries the map */
    int32_t width;
    int32_t height;
    int32_t *cells;                  /* width x height cell words, cell (x, y) at y * width + x */
    char text[EXCHANGE_TEXT_SIZE];   /* NUL-terminated, at most 1023 characters */
    int32_t args[EXCHANGE_ARG_COUNT];
} SExchange;

/* Host to renderer. */
typedef enum ERenderCommand {
    RENDER_START = 0,
    RENDER_STOP = 1,
    RENDER_FRAME = 2,
    RENDER_TEXT = 3
} ERenderCommand;

/* Host to bot. */
typedef enum EBotCommand {
    BOT_RULES = 0,      /* args: grenade damage, area, duration, bullet damage, life, grenades, chat */
    BOT_JOIN = 1,       /* answer: command 1, args[1] team code, text name */
    BOT_PLACED = 2,     /* args: start x, y, facing 0, 0 */
    BOT_TURN = 3,       /* args: x, y, facing dx, dy; answer: an EBotAction in command */
    BOT_TEAM_TALK = 4,  /* a team mate's text and args */
    BOT_TALK = 5,       /* anyone's text and args */
    BOT_DEAD = 6,       /* the bot is out of the match; no call follows */
    BOT_TOUCHED = 7     /* args: own x, y and the hit's direction; all 0 when the match ends */
} EBotCommand;

/* Bot to host, the answer to BOT_TURN. Any other value does nothing. */
typedef enum EBotAction {
    ACT_MOVE = 2,       /* args: target x, y, wanted facing dx, dy */
    ACT_FIRE = 3,       /* also what a bot that writes nothing answers */
    ACT_TEAM_TALK = 4,  /* text and args to the own team, if the rules allow chat */
    ACT_TALK = 5,       /* text and args to everybody, if the rules allow chat */
    ACT_GRENADE = 6,    /* args[0]: throw distance in cells */
    ACT_WAIT = 7,
    ACT_QUIT = 8
} EBotAction;

/* Team codes equal the cell flag their bots carry. */
#define TEAM_BLUE 512
#define TEAM_RED 1024

/* Cell word bits. */
#define CELL_FACING 0xFF     /* one bit per DIRECTIONS entry: the facing of the bot here */
#define CELL_WALL 0x100
#define CELL_BLUE 0x200
#define CELL_RED 0x400
#define CELL_DEAD 0x800      /* a bot died here; the cell is set to exactly this value */
#define CELL_GRENADE 0x1000  /* a grenade lies here or flies through */
#define CELL_SHOT 0x2000     /* a bullet or blast ray passes; only ever seen by a renderer */
#define CELL_FOLLOWED 0x4000 /* never from the host: a replay player's mark on the bot it follows */

/* The eight steps (dx, dy), clockwise from up-left; entry i has the facing bit 1 << i.
 * x grows to the right, y downward (map-file order). */
static const int32_t DIRECTIONS[8][2] = {
    {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}
};

#if defined(__GNUC__)
#define VARNOK_EXPORT __attribute__((visibility("default")))
#else
#define VARNOK_EXPORT
#endif

/* The exports. A bot library defines update, a renderer library defines render; the host
 * ignores the results. */
typedef int (*UpdateFunction)(SExchange *exchange);
typedef int (*RenderFunction)(SExchange *exchange);
VARNOK_EXPORT int update(SExchange *exchange);
VARNOK_EXPORT int render(SExchange *exchange);

#ifdef __cplusplus
}
#endif

/* The layout is part of the contract: pin it where pointers are 64 bits. */
#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
#ifdef __cplusplus
#define VARNOK_STATIC_ASSERT static_assert
#else
#define VARNOK_STATIC_ASSERT _Static_assert
#endif
VARNOK_STATIC_ASSERT(offsetof(SExchange, command) == 0, "command at 0");
VARNOK_STATIC_ASSERT(offsetof(SExchange, mapId) == 4, "mapId at 4");
VARNOK_STATIC_ASSERT(offsetof(SExchange, width) == 8, "width at 8");
VARNOK_STATIC_ASSERT(offsetof(SExchange, height) == 12, "height at 12");
VARNOK_STATIC_ASSERT(offsetof(SExchange, cells) == 16, "cells at 16");
VARNOK_STATIC_ASSERT(offsetof(SExchange, text) == 24, "text at 24");
VARNOK_STATIC_ASSERT(offsetof(SExchange, args) == 1048, "args at 1048");
VARNOK_STATIC_ASSERT(sizeof(SExchange) == 1080, "SExchange is 1080 bytes");
#undef VARNOK_STATIC_ASSERT
#endif

#endif /* VARNOK_EXCHANGE_H */
