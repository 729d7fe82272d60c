// The match object's making, cycle, end test and destruction.
#include <iostream>

#include "../diag/CallGuard.h"
#include "Game.h"

namespace VK {

CGame::CGame(SGameSetup setup)
    : map(std::move(setup.map)),
      rules(std::move(setup.rules)),
      renderer(std::move(setup.renderer)),
      bots(std::move(setup.bots)),
      settings(std::move(setup.settings)),
      setupError(std::move(setup.error)),
      observers(std::move(setup.observers)),
      tickCount(setup.tickCount) {}

bool CGame::Update() {
    Diag::SetCycle(++cycle);
    TickGrenades();
    PlayTurns();
    Render(nullptr);

    // Tested once per cycle: the cycle in which a team falls is played to its end.
    const bool bothInPlay = blueCount > 0 && redCount > 0;
    cycleLimitReached = bothInPlay && settings.cycleLimit > 0 && cycle >= settings.cycleLimit;
    for (const auto& observer : observers) observer->CycleEnded(*this, !bothInPlay || cycleLimitReached);
    if (bothInPlay && !cycleLimitReached) return true;
    if (cycleLimitReached) std::cout << "\nCycle limit reached\n";
    const char* result = bothInPlay      ? "GAME OVER - TIE"
                         : blueCount > 0 ? "GAME OVER - BLUE TEAM WIN"
                         : redCount > 0  ? "GAME OVER - RED TEAM WIN"
                                         : "GAME OVER - TIE";
    std::cout << "\n" << result << "\n" << std::flush;
    return false;
}

CGame::~CGame() {
    for (const auto& observer : observers) observer->MatchEnding(*this);
    if (renderer) {
        ClearExchange();
        exchange.command = RENDER_STOP;
        for (const auto& observer : observers) observer->RendererCalling(*this);
        Diag::EnterCall(renderer->callLabel, RENDER_STOP);
        try {
            renderer->render(&exchange);
        } catch (...) {
            for (const auto& observer : observers) observer->RendererFailed(*this);
        }
        Diag::LeaveCall();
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
