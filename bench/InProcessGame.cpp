#include "InProcessGame.h"

#include <cstring>
#include <stdexcept>

#include "setup/Plugins.h"

namespace VK::Bench {

namespace {

int32_t joined = 0;

bool Join(SExchange* exchange) {
    if (exchange->command != BOT_JOIN) return false;
    exchange->args[1] = joined++ % 2 == 0 ? TEAM_BLUE : TEAM_RED;
    std::strcpy(exchange->text, "idle");
    return true;
}

}  // namespace

int DoNothingBot(SExchange* exchange) {
    Join(exchange);
    return 0;
}

int IdleBot(SExchange* exchange) {
    if (!Join(exchange) && exchange->command == BOT_TURN) exchange->command = ACT_WAIT;
    return 0;
}

RenderFunction QuietRenderer() {
    static const std::unique_ptr<CRenderer> quiet = CreateRenderer(QUIET_PLUGIN);
    if (!quiet) throw std::runtime_error("cannot load " QUIET_PLUGIN);
    return quiet->render;
}

std::unique_ptr<CGame> StartGame(const SGrid& grid, int32_t botCount, UpdateFunction bot, RenderFunction renderer,
                                 std::unique_ptr<IMatchObserver> observer) {
    std::vector<std::unique_ptr<CBot>> bots;
    for (int32_t i = 0; i < botCount; ++i) bots.push_back(std::make_unique<CBot>(bot));
    return StartGame(grid, std::move(bots), renderer, std::move(observer));
}

std::unique_ptr<CGame> StartGame(const SGrid& grid, std::vector<std::unique_ptr<CBot>> bots, RenderFunction renderer,
                                 std::unique_ptr<IMatchObserver> observer) {
    SGameSetup setup;
    setup.map = MakeHostMap(grid, (static_cast<int32_t>(bots.size()) + 1) / 2);
    auto rules = std::make_unique<SRules>();
    rules->grenadeDamage = 4;
    rules->grenadeArea = 2;
    rules->grenadeDuration = 3;
    rules->bulletDamage = 1;
    rules->botLife = 5;
    rules->botGrenades = 3;
    rules->chat = 1;
    setup.rules = std::move(rules);
    setup.renderer = std::make_unique<CRenderer>(renderer);
    setup.bots = std::move(bots);
    setup.settings.sharedTime = true;
    setup.settings.randomSeed = false;
    setup.settings.renderingSpeed = 0;
    joined = 0;
    if (observer) setup.observers.push_back(std::move(observer));
    auto game = std::make_unique<CGame>(std::move(setup));
    game->Start();
    return game;
}

}  // namespace VK::Bench
