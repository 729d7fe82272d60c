// VK::CGame is the match: it owns the exchange record, the map, the rules, the renderer,
// the bots and the grenades, runs the cycles and tells the plug-ins when it is over.
//
// The host is single-threaded: one plug-in call at a time, nothing locked.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Bot.h"
#include "CellBuffer.h"
#include "Exchange.h"
#include "GameSetup.h"
#include "Map.h"
#include "MatchObservers.h"
#include "Rules.h"
#include "tools/Clock.h"

namespace VK {

// A grenade lying on the map.
struct SGrenade {
    int32_t x = 0;
    int32_t y = 0;
    int32_t age = 0;  // cycles since it landed
    CBot* thrower = nullptr;  // counts the hits of its blast
};

// What a cycle left: the match goes on, or how it ended. True while it goes on.
struct SMatchOutcome {
    enum EResult { going, blueWin, redWin, tie };
    EResult result = going;
    bool cycleLimitReached = false;  // a tie called by GameCycleLimit
    bool stopped = false;            // ended on a stop request (GameStopRequest); no winner called
    explicit operator bool() const { return result == going; }
};

namespace TestSupport {
class GameHarness;
}
namespace Bench {
struct SGameAccess;
}

class CGame {
public:
    // Made by the setup (or a replay check) from what it found; calls no plug-in. A setup
    // that failed makes one too, never started, so that its destruction tells the
    // observers and unloads what was loaded.
    explicit CGame(SGameSetup setup);
    CGame(const CGame&) = delete;
    CGame& operator=(const CGame&) = delete;
    // RENDER_STOP to the renderer, BOT_TOUCHED with zero arguments to every bot still in
    // play, then unloads every plug-in.
    ~CGame();

    // Called once by the setup when renderer, rules, map and bots are in place: wakes the
    // renderer, tells the bots the rules, lets them join and places them.
    void Start();

    // One cycle, called by the application loop: grenades, turns, a frame, the end test.
    // Going on while both teams have bots left (and the cycle limit is not reached); else
    // how the match ended, for the caller to tell. Prints nothing.
    SMatchOutcome Update();

    // What observers read between plug-in calls.
    const SGameSettings& Settings() const { return settings; }
    const SMap* Map() const { return map.get(); }        // null: the setup found none
    const SRules* Rules() const { return rules.get(); }  // null: the setup found none
    // Before Start: every loaded bot; from Start on: the bots in play, in turn order.
    const std::vector<std::unique_ptr<CBot>>& Bots() const { return bots; }
    const std::vector<SGrenade>& Grenades() const { return grenades; }
    // The record as the last plug-in call was sent it or answered it.
    const SExchange& Exchange() const { return exchange; }
    int32_t BlueCount() const { return blueCount; }
    int32_t RedCount() const { return redCount; }
    int64_t Cycle() const { return cycle; }  // cycles begun
    bool Started() const { return started; }
    bool CycleLimitReached() const { return cycleLimitReached; }
    const std::string& SetupError() const { return setupError; }
    // Where the match's lines about bots go (SGameSetup::reports).
    std::ostream& Reports() const { return *reports; }
    // GameStopRequest: whether a stop request ended the match, each side's time in its bots'
    // calls (milliseconds, plus one per call as shared time charges it), and the bot whose
    // call was under way when the request came (none when it came between calls).
    struct SStop {
        bool stopped = false;
        uint64_t blueMs = 0, redMs = 0;
        const CBot* calling = nullptr;
    };
    const SStop& Stop() const { return stop; }

private:
    // Tests drive the steps of a match one by one; benchmarks time a single bot call.
    friend class TestSupport::GameHarness;
    friend struct Bench::SGameAccess;

    // Before every plug-in call: zero header, arguments and text. Inline: it is on the
    // path of every call.
    void ClearExchange() {
        exchange.command = 0;
        exchange.mapId = 0;
        exchange.width = 0;
        exchange.height = 0;
        exchange.cells = cellBuffer.get();
        exchange.text[0] = '\0';
        for (int32_t& arg : exchange.args) arg = 0;
    }
    // The record's text; null gives the empty string, longer texts are cut to 1023.
    void SetText(const char* text);
    // One timed call of a bot with the command, arguments, text and a fresh copy of the
    // map; a throwing bot is reported through the renderer and the match goes on.
    void CallBot(CBot& bot, int32_t code, int32_t a0, int32_t a1, int32_t a2, int32_t a3,
                 const char* text = nullptr);
    // Every bot call: observers told, the call made through the bot's link, its time
    // charged, its output and answer told, and a bot whose link failed taken out.
    void CallThroughLink(CBot& bot, bool withMap);
    // GameStopRequest: marks the match stopped when a request has come, naming `called` as
    // the bot whose call it came in; true once stopped.
    bool NoticeStop(const CBot* called);
    // The lines of what the bot wrote during the call, to the observers.
    void TellBotOutput(CBot& bot);
    // A bot whose link failed: reported and, when it is in play, taken out of the match.
    void BotLinkFailed(CBot& bot, int32_t code, uint64_t charge);
    // Start, for every bot: the seven rule values; not timed, no map.
    void SendRules(CBot& bot);
    // Null text: a frame request, throttled by renderingSpeed. Else a message.
    void Render(const char* text);

    // Takes a bot out of play: its team's count, then BOT_DEAD. The map is not changed.
    void RemoveBot(CBot& bot);

    // Update, once per cycle: every bot's turn, then the extra turns of shared time.
    void PlayTurns();
    // One bot's turn: asks for its action and carries it out.
    void PlayTurn(CBot& bot);

    // ACT_FIRE: a bullet from the cell in front of the shooter, cell by cell.
    void FireBullet(CBot& shooter, int32_t x, int32_t y, int32_t dx, int32_t dy);
    // ACT_GRENADE: flies from the thrower's cell at most `distance` cells, then lies there.
    void ThrowGrenade(CBot& thrower, int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t distance);
    // Update, first in every cycle: grenades age, and those due explode into eight rays.
    void TickGrenades();
    // One ray of an explosion, from the cell next to the grenade.
    void BlastRay(int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t steps);

    // Header and cells from the live map, for the renderer.
    void RefreshCells();
    void JoinBot(CBot& bot);
    void PlayPass(bool extraTurns);
    void Retire(CBot& bot);
    void BuildTurnOrder();
    bool IsInPlay(const CBot& bot) const;
    CBot* BotAt(int32_t x, int32_t y);
    void MoveBot(CBot& bot, int32_t tx, int32_t ty, int32_t wx, int32_t wy);
    void RelayTalk(CBot& speaker, bool toEverybody);
    // Marks the cell for one frame request; gives the cell as it is afterwards.
    uint32_t ShowShot(int32_t x, int32_t y);
    void BulletHit(const CBot& shooter, CBot& target, int32_t dx, int32_t dy);
    void BlastHit(CBot& target, int32_t dx, int32_t dy);
    void ReportBotFailure(CBot& bot);
    void NotifyBotCalled(const CBot& bot, uint64_t charge, bool threw);
    void Damage(CBot& target, int32_t lifeLeft, int32_t dx, int32_t dy, const char* message);
    void Kill(CBot& target);
    void DrawFrame();
    void CallRenderer(bool reportFailure);

    // Declaration order is destruction order: the observers go before the bots and the
    // renderer they may point at, the plug-ins before the map.
    SExchange exchange{};
    std::vector<SGrenade> grenades;
    std::unique_ptr<SMap> map;
    std::unique_ptr<SRules> rules;
    std::unique_ptr<CRenderer> renderer;
    std::vector<std::unique_ptr<CBot>> bots;  // from Start on: the bots in play, turn order
    float blueTime = 0.0f;
    float redTime = 0.0f;
    SStop stop;
    int32_t blueCount = 0;
    int32_t redCount = 0;
    SGameSettings settings;

    int64_t cycle = 0;        // cycles begun
    bool started = false;
    bool cycleLimitReached = false;
    std::string setupError;   // the setup's failure line when no match was played
    std::ostream* reports;
    // Told of every plug-in call and every cycle; owned by the match, told in this order.
    CMatchObservers observers;
    std::string botOutput;  // kept from call to call: no allocation per call

    // The millisecond counter that times bot calls.
    uint32_t (*tickCount)() = &Tools::TickCount;

    // The host's own pointer to the cells plug-ins see; a plug-in may overwrite `cells`.
    CCellBuffer cellBuffer;
    // Bots out of play stay loaded until the match ends, so no reference to them dangles.
    std::vector<std::unique_ptr<CBot>> removedBots;
    uint64_t removals = 0;
    std::vector<CBot*> passOrder;  // kept from pass to pass: no allocation per cycle
    std::vector<CBot*> talkOrder;  // the same for the listeners of talk
    int64_t frameCounter = 0;
    bool reportingRendererFailure = false;
    CBot* damageDealer = nullptr;  // whose bullet or grenade is hitting, for the counts
};

// printf-style formatting into a 1024-byte buffer, cut to 1023 characters.
void Format(char (&buffer)[EXCHANGE_TEXT_SIZE], const char* format, ...)
    __attribute__((format(printf, 2, 3)));

}  // namespace VK
