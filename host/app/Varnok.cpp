#include "Varnok.h"

#include <cstdio>
#include <iostream>

#include "diag/CallGuard.h"
#include "setup/ConfigKeys.h"
#include "setup/Setup.h"
#include "tools/StopRequest.h"

namespace VK {

bool CVarnok::Init() {
    Diag::InstallCallGuard(ConfigKeyName(EConfigKey::renderer), ConfigKeyName(EConfigKey::botSandbox));
    game = CreateGame("config.cfg");
    if (game && game->Settings().stopRequest) Tools::ListenForStopRequest();
    if (game) return true;
    std::cout << "Could not create game\n";
    return false;
}

void PrintOutcome(const SMatchOutcome& outcome) {
    if (outcome) return;
    if (outcome.stopped) {
        std::cout << "\nMatch stopped\n" << std::flush;
        return;
    }
    if (outcome.cycleLimitReached) std::cout << "\nCycle limit reached\n";
    const char* result = outcome.result == SMatchOutcome::blueWin  ? "GAME OVER - BLUE TEAM WIN"
                         : outcome.result == SMatchOutcome::redWin ? "GAME OVER - RED TEAM WIN"
                                                                   : "GAME OVER - TIE";
    std::cout << "\n" << result << "\n" << std::flush;
}

bool CVarnok::Update() {
    const SMatchOutcome outcome = game->Update();
    PrintOutcome(outcome);
    return static_cast<bool>(outcome);
}

void CVarnok::Shutdown() { game.reset(); }

CVarnok::~CVarnok() {
    std::cout << "\nPress <return> to exit\n" << std::flush;
    for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) {
    }
}

}  // namespace VK
