// The match object's making, cycle, end test and destruction.
#include "Game.h"
#include "tools/CallWatch.h"

namespace VK {

CGame::CGame(SGameSetup setup)
    : map(std::move(setup.map)),
      rules(std::move(setup.rules)),
      renderer(std::move(setup.renderer)),
      bots(std::move(setup.bots)),
      settings(std::move(setup.settings)),
      setupError(std::move(setup.error)),
      reports(setup.reports),
      observers(std::move(setup.observers)),
      tickCount(setup.tickCount) {}

SMatchOutcome CGame::Update() {
    Tools::SetCycle(++cycle);
    TickGrenades();
    PlayTurns();
    Render(nullptr);

    // Tested once per cycle: the cycle in which a team falls is played to its end.
    const bool bothInPlay = blueCount > 0 && redCount > 0;
    cycleLimitReached = bothInPlay && settings.cycleLimit > 0 && cycle >= settings.cycleLimit;
    // A stop request that came in a cycle a team fell in changes nothing: that cycle decided.
    const bool stopped = bothInPlay && !cycleLimitReached && settings.stopRequest && NoticeStop(nullptr);
    // A stopped match did not end: its replay has no end record.
    observers.Tell(&IMatchObserver::CycleEnded, *this, !bothInPlay || cycleLimitReached);
    SMatchOutcome outcome;
    outcome.cycleLimitReached = cycleLimitReached;
    outcome.stopped = stopped;
    if (stopped) {
        outcome.result = SMatchOutcome::tie;
        return outcome;
    }
    if (bothInPlay && !cycleLimitReached) return outcome;
    outcome.result = bothInPlay      ? SMatchOutcome::tie
                     : blueCount > 0 ? SMatchOutcome::blueWin
                     : redCount > 0  ? SMatchOutcome::redWin
                                     : SMatchOutcome::tie;
    return outcome;
}

CGame::~CGame() {
    observers.Tell(&IMatchObserver::MatchEnding, *this);
    if (renderer) {
        ClearExchange();
        exchange.command = RENDER_STOP;
        observers.Tell(&IMatchObserver::RendererCalling, *this);
        Tools::EnterCall(renderer->callLabel, RENDER_STOP);
        try {
            renderer->render(&exchange);
        } catch (...) {
            observers.Tell(&IMatchObserver::RendererFailed, *this);
        }
        Tools::LeaveCall();
        renderer.reset();
    }
    // Only bots still in play hear that the match is over; with the renderer gone their
    // failures are not shown.
    while (!bots.empty()) {
        std::unique_ptr<CBot> bot = std::move(bots.front());
        bots.erase(bots.begin());
        ClearExchange();
        CallBot(*bot, BOT_TOUCHED, 0, 0, 0, 0);
    }
    removedBots.clear();
}

}  // namespace VK
