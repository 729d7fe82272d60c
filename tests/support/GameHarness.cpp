#include "GameHarness.h"

#include <cstring>
#include <stdexcept>
#include <utility>

namespace VK::TestSupport {

namespace {

constexpr size_t maxBots = 16;
GameHarness* current = nullptr;

void WriteText(SExchange& exchange, const std::string& text) {
    std::strncpy(exchange.text, text.c_str(), EXCHANGE_TEXT_SIZE - 1);
    exchange.text[EXCHANGE_TEXT_SIZE - 1] = '\0';
}

}  // namespace

struct HarnessEntries {
    template <size_t Slot>
    static int Bot(SExchange* exchange) {
        return current->OnBot(Slot, exchange);
    }
    static int Renderer(SExchange* exchange) { return current->OnRender(exchange); }

    template <size_t... Slots>
    static std::array<UpdateFunction, sizeof...(Slots)> Table(std::index_sequence<Slots...>) {
        return {&Bot<Slots>...};
    }
};

SRules MakeRules(int32_t grenadeDamage, int32_t grenadeArea, int32_t grenadeDuration, int32_t bulletDamage,
                 int32_t botLife, int32_t botGrenades, int32_t chat) {
    SRules rules;
    rules.grenadeDamage = grenadeDamage;
    rules.grenadeArea = grenadeArea;
    rules.grenadeDuration = grenadeDuration;
    rules.bulletDamage = bulletDamage;
    rules.botLife = botLife;
    rules.botGrenades = botGrenades;
    rules.chat = chat;
    return rules;
}

namespace {

// Map rows of characters: 'X' wall, 'B' and 'R' spawn points, anything else floor.
SGameSetup HarnessSetup(const std::vector<std::string>& rows, const SRules& rules) {
    SGameSetup setup;
    auto map = std::make_unique<SMap>();
    map->id = 42;
    map->height = static_cast<int32_t>(rows.size());
    map->width = rows.empty() ? 0 : static_cast<int32_t>(rows[0].size());
    map->cells = std::make_unique<uint32_t[]>(static_cast<size_t>(map->CellCount()));
    for (int32_t y = 0; y < map->height; ++y) {
        for (int32_t x = 0; x < map->width; ++x) {
            const char c = rows[y][x];
            if (c == 'X') map->cells[y * map->width + x] = CELL_WALL;
            if (c == 'B') map->blueSpawns.push_back({x, y});
            if (c == 'R') map->redSpawns.push_back({x, y});
        }
    }
    setup.map = std::move(map);
    setup.rules = std::make_unique<SRules>(rules);
    setup.renderer = std::make_unique<CRenderer>(&HarnessEntries::Renderer);
    setup.settings.randomSeed = false;
    setup.settings.sharedTime = false;
    setup.settings.renderingSpeed = 0;
    // A frozen clock: every bot call costs its team exactly one millisecond.
    setup.tickCount = [] { return 0u; };
    return setup;
}

}  // namespace

GameHarness::GameHarness(const std::vector<std::string>& rows, const SRules& rules)
    : game(HarnessSetup(rows, rules)) {
    current = this;
}

void GameHarness::DestroyGame() {
    game.~CGame();
    new (&game) CGame(SGameSetup{});
}

CBot& GameHarness::AddBot(SBotScript script) {
    static const auto entries = HarnessEntries::Table(std::make_index_sequence<maxBots>());
    if (scripts.size() == maxBots) throw std::logic_error("too many harness bots");
    game.bots.push_back(std::make_unique<CBot>(entries[scripts.size()]));
    scripts.push_back(std::move(script));
    nextTurn.push_back(0);
    return *game.bots.back();
}

CBot& GameHarness::AddLinkedBot(std::unique_ptr<IBotLink> link) {
    game.bots.push_back(std::make_unique<CBot>(std::move(link)));
    return *game.bots.back();
}

void GameHarness::Record(const std::string& who, const SExchange& exchange) {
    SCall call;
    call.who = who;
    call.command = exchange.command;
    call.mapId = exchange.mapId;
    call.width = exchange.width;
    call.height = exchange.height;
    call.text.assign(exchange.text, strnlen(exchange.text, EXCHANGE_TEXT_SIZE));
    std::copy(std::begin(exchange.args), std::end(exchange.args), call.args.begin());
    if (exchange.cells && exchange.width > 0 && exchange.height > 0)
        call.cells.assign(exchange.cells, exchange.cells + int64_t{exchange.width} * exchange.height);
    calls.push_back(std::move(call));
}

int GameHarness::OnBot(size_t slot, SExchange* exchange) {
    SBotScript& script = scripts[slot];
    Record(script.tag, *exchange);
    if (script.intercept && script.intercept(*exchange)) return 0;
    if (exchange->command == BOT_JOIN) {
        exchange->command = BOT_JOIN;
        exchange->args[1] = script.team;
        WriteText(*exchange, script.name);
    } else if (exchange->command == BOT_TURN) {
        const size_t turn = nextTurn[slot]++;
        Apply(turn < script.turns.size() ? script.turns[turn] : Wait(), *exchange);
    }
    return 0;
}

int GameHarness::OnRender(SExchange* exchange) {
    Record("R", *exchange);
    if (rendererScribbles) {
        std::memset(exchange, 0x5A, sizeof *exchange);
        return 0;
    }
    if (rendererThrows) throw std::runtime_error("renderer failure");
    return 0;
}

std::vector<SCall> GameHarness::Calls(const std::string& who) const {
    std::vector<SCall> selected;
    for (const SCall& call : calls)
        if (who.empty() || call.who == who) selected.push_back(call);
    return selected;
}

std::vector<SCall> GameHarness::Calls(const std::string& who, int32_t command) const {
    std::vector<SCall> selected;
    for (const SCall& call : Calls(who))
        if (call.command == command) selected.push_back(call);
    return selected;
}

std::vector<std::string> GameHarness::Messages() const {
    std::vector<std::string> messages;
    for (const SCall& call : Calls("R", RENDER_TEXT)) messages.push_back(call.text);
    return messages;
}

std::vector<uint32_t> GameHarness::LiveCells() const {
    const SMap& map = *game.Map();
    return std::vector<uint32_t>(map.cells.get(), map.cells.get() + map.CellCount());
}

}  // namespace VK::TestSupport
