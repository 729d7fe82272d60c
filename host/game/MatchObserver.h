// IMatchObserver: what a watcher of a match is told by VK::CGame, in the order things
// happen. The match owns its observers (handed over by the setup, SGameSetup::observers)
// and calls them on its own thread; an observer only reads the match, it never changes it.
//
// Not a plug-in interface: observers are host code (the replay and result writers, the
// bot logs, the setup's reports of bots turned away at the start, the replay verifier).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace VK {

class CGame;
class CBot;

class IMatchObserver {
public:
    virtual ~IMatchObserver() = default;

    // Start, before the renderer wakes: game.Bots() is every loaded bot, in shuffled order.
    virtual void MatchStarting(const CGame&) {}
    // Start: the bot's answer to BOT_JOIN, still in game.Exchange(), is no valid join (not
    // command BOT_JOIN with a team code); it is told BOT_DEAD and leaves.
    virtual void JoinRejected(const CGame&, const CBot&) {}
    // Start: the bot joined its team (bot.team), whose `teamSpawns` spawn points were all taken
    // by earlier bots; it leaves.
    virtual void NoSpawnLeft(const CGame&, const CBot&, size_t /*teamSpawns*/) {}
    // End of Start: game.Bots() holds the placed bots in turn order.
    virtual void MatchStarted(const CGame&) {}
    // Before a bot's update: game.Exchange() holds the command, arguments and text the bot
    // is sent (its cells are filled by the call itself).
    virtual void BotCalling(const CGame&, const CBot&) {}
    // After it: game.Exchange() holds the answer; charge is what its team was charged
    // (always 0 without shared time); threw when the call failed.
    virtual void BotCalled(const CGame&, const CBot&, uint64_t /*charge*/, bool /*threw*/) {}
    // A line the bot wrote on standard output or error during the call being made (without
    // its line feed), as its link captured it; told between BotCalling and BotCalled.
    virtual void BotWrote(const CGame&, const CBot&, std::string_view /*line*/) {}
    // Before every renderer call: game.Exchange() holds what the renderer is sent.
    virtual void RendererCalling(const CGame&) {}
    // The renderer call just announced threw.
    virtual void RendererFailed(const CGame&) {}
    // A bullet or blast ray passes cell (x, y).
    virtual void ShotShown(const CGame&, int32_t, int32_t) {}
    // Update, after the cycle's last frame request; over when it was the last cycle.
    virtual void CycleEnded(const CGame&, bool) {}
    // First thing the match does when it is destroyed, also after a failed setup.
    virtual void MatchEnding(const CGame&) {}
};

}  // namespace VK
