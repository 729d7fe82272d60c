// The host's side of a plug-in: one object per loaded library, keeping it loaded for its
// lifetime and holding its bound entry function; a bot's object also holds its play state
// and the link the match calls it through.
// Is not: the loading (setup/Plugins.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "BotLink.h"
#include "Exchange.h"
#include "tools/CallWatch.h"
#include "tools/DLL.h"
#include "tools/OutputBudget.h"

namespace VK {

// How a bot left the match; alive while it is in play.
enum class EBotExit { alive, killed, quit, rejected, failed };

// What a bot did in the match, counted by the match for the result file.
struct SBotStats {
    int64_t bullets = 0;
    int64_t grenadesThrown = 0;
    int64_t hits = 0;
    int64_t kills = 0;
    int64_t failures = 0;       // calls that threw
    int64_t cycles = 0;         // cycles in play, set when it leaves
    uint64_t ms = 0;            // milliseconds charged under shared time
    EBotExit exit = EBotExit::alive;
};

// A bot library and the bot's identity and play state.
class CBot : private Tools::CDLL {
public:
    // A bot whose entry is a function of this program rather than of a library (test and
    // benchmark bots), called in the host and not watched. It takes the next bot id like a
    // loaded bot.
    explicit CBot(UpdateFunction entry);
    // A bot the host does not load itself (a library in a process of its own, BotSandbox 1),
    // called through `link`; it takes the next bot id like a loaded bot.
    explicit CBot(std::unique_ptr<IBotLink> link);
    // Drops the link, then unloads the library.
    ~CBot() = default;

    std::string name;           // given at BOT_JOIN
    int32_t team = TEAM_BLUE;   // replaced by the side chosen at BOT_JOIN
    int32_t x = 0;
    int32_t y = 0;
    int32_t facingX = 0;
    int32_t facingY = 0;
    int32_t life = 0;
    int32_t grenadesLeft = 0;
    int32_t id = 0;
    UpdateFunction update = nullptr;  // the bound entry of a bot in this process; else null
    std::string file;           // the path as the host listed it; empty for in-process bots
    std::string failureReason;  // why the bot was taken out for failing; empty: it was not
    SBotStats stats;
    int32_t forcedTeam = 0;     // BlueBots/RedBots: the team it plays for, 0 when it chooses
    bool swapsColours = false;  // forced to the side it did not answer: sees blue as red
    // How the match calls it; never null.
    std::unique_ptr<IBotLink> link;
    // What the match keeps of its output (BotLogs, the replay): a flood is cut.
    Tools::COutputBudget outputBudget{Tools::maxBotMatchOutput, Tools::maxBotMatchLines};

private:
    CBot() = default;
    friend std::unique_ptr<CBot> CreateBot(const std::string& path);
    // The id the next bot created in this process takes: 0, 1, 2...
    static int32_t TakeNextId();
};

// A renderer library.
class CRenderer : private Tools::CDLL {
public:
    explicit CRenderer(RenderFunction entry) : render(entry) {}
    ~CRenderer() = default;

    RenderFunction render = nullptr;
    const Tools::SCallLabel* callLabel = nullptr;  // for crash and hang reports; null: not watched

private:
    CRenderer() = default;
    friend std::unique_ptr<CRenderer> CreateRenderer(const std::string& path);
};

}  // namespace VK
