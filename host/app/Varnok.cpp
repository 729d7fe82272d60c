#include "Varnok.h"

#include <cstdio>
#include <iostream>

#include "diag/CallGuard.h"
#include "setup/Setup.h"

namespace VK {

bool CVarnok::Init() {
    Diag::InstallCallGuard();
    game = CreateGame("config.cfg");
    if (game) return true;
    std::cout << "Could not create game\n";
    return false;
}

bool CVarnok::Update() {
    const SMatchOutcome outcome = game->Update();
    if (outcome) return true;
    if (outcome.cycleLimitReached) std::cout << "\nCycle limit reached\n";
    const char* result = outcome.result == SMatchOutcome::blueWin  ? "GAME OVER - BLUE TEAM WIN"
                         : outcome.result == SMatchOutcome::redWin ? "GAME OVER - RED TEAM WIN"
                                                                   : "GAME OVER - TIE";
    std::cout << "\n" << result << "\n" << std::flush;
    return false;
}

void CVarnok::Shutdown() { game.reset(); }

CVarnok::~CVarnok() {
    std::cout << "\nPress <return> to exit\n" << std::flush;
    for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) {
    }
}

}  // namespace VK
