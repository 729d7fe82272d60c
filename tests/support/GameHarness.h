// A match with in-process plug-ins: scripted bots and a recording renderer, so the match
// rules can be driven and checked call by call without loading libraries.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BotActions.h"
#include "app/Varnok.h"
#include "game/Game.h"

namespace VK::TestSupport {

// One plug-in call as the plug-in saw it.
struct SCall {
    std::string who;  // "R" for the renderer, else the bot's tag
    int32_t command = 0;
    int32_t mapId = 0, width = 0, height = 0;
    std::string text;
    std::array<int32_t, EXCHANGE_ARG_COUNT> args{};
    std::vector<uint32_t> cells;
};

struct SBotScript {
    SBotScript(std::string tag, int32_t team, std::string name, std::vector<Action> turns = {},
               std::function<bool(SExchange&)> intercept = {})
        : tag(std::move(tag)), team(team), name(std::move(name)), turns(std::move(turns)),
          intercept(std::move(intercept)) {}

    std::string tag;
    int32_t team;               // answered at BOT_JOIN
    std::string name;
    std::vector<Action> turns;  // one per BOT_TURN (BotActions.h); Wait when they run out
    // Runs before the default answer for any call; true when it answered itself.
    std::function<bool(SExchange&)> intercept;
};

class GameHarness {
public:
    // Map rows of characters: 'X' wall, 'B' and 'R' spawn points, anything else floor.
    GameHarness(const std::vector<std::string>& rows, const SRules& rules);

    // Before Start: one more bot, as if the setup had loaded it.
    CBot& AddBot(SBotScript script);
    // Before Start: a bot the match calls through `link` (another kind of bot).
    CBot& AddLinkedBot(std::unique_ptr<IBotLink> link);
    // Told after the match's own observers.
    void AddObserver(std::unique_ptr<IMatchObserver> observer) { game.observers.Add(std::move(observer)); }
    void Start() { game.Start(); }
    // One cycle, its outcome printed as the host program prints it.
    SMatchOutcome Update() {
        const SMatchOutcome outcome = game.Update();
        PrintOutcome(outcome);
        return outcome;
    }
    // Destroys the match now, as the application's shutdown does, leaving an empty one.
    void DestroyGame();

    // Calls recorded so far, optionally only those of one plug-in.
    std::vector<SCall> Calls(const std::string& who = "") const;
    std::vector<SCall> Calls(const std::string& who, int32_t command) const;
    std::vector<std::string> Messages() const;
    size_t FrameCount() const { return Calls("R", RENDER_FRAME).size(); }
    std::vector<uint32_t> LiveCells() const;

    // The match's own steps and state, for tests that drive it one step at a time.
    void PlayTurn(CBot& bot) { game.PlayTurn(bot); }
    void PlayTurns() { game.PlayTurns(); }
    void TickGrenades() { game.TickGrenades(); }
    void Render(const char* text) { game.Render(text); }
    uint32_t& CellAt(int32_t x, int32_t y) { return game.map->CellAt(x, y); }
    std::vector<SGrenade>& Grenades() { return game.grenades; }
    SGameSettings& Settings() { return game.settings; }
    SExchange& Exchange() { return game.exchange; }
    float& BlueTime() { return game.blueTime; }
    float& RedTime() { return game.redTime; }
    // The millisecond counter that times bot calls (frozen at 0 unless replaced).
    void SetClock(uint32_t (*tickCount)()) { game.tickCount = tickCount; }

    // Set to make every renderer call throw, or the renderer write over the record.
    bool rendererThrows = false;
    bool rendererScribbles = false;

private:
    friend struct HarnessEntries;
    int OnBot(size_t slot, SExchange* exchange);
    int OnRender(SExchange* exchange);
    void Record(const std::string& who, const SExchange& exchange);

    std::vector<SBotScript> scripts;
    std::vector<size_t> nextTurn;
    std::vector<SCall> calls;

public:
    // Last, so it is destroyed first: the match talks to its plug-ins while it goes.
    CGame game;
};

SRules MakeRules(int32_t grenadeDamage, int32_t grenadeArea, int32_t grenadeDuration, int32_t bulletDamage,
                 int32_t botLife, int32_t botGrenades, int32_t chat);

}  // namespace VK::TestSupport
