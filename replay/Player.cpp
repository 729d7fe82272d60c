#include "Player.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Exchange.h"
#include "Terminal.h"
#include "setup/Plugins.h"
#include "tools/TerminalText.h"

namespace VK {

using namespace Replay;

namespace {

class CPlayer {
public:
    CPlayer(const SLoadedReplay& replay, CRenderer& renderer, const SPlayOptions& options, int followed,
            std::ostream& err)
        : replay(replay), renderer(renderer), options(options), err(err),
          cells(replay.Match().cells.size(), 0), speed(options.cyclesPerSecond), followed(followed) {
        if (followed >= 0) TrackFollowed();
    }

    // Plays up to the end of the file or a quit; true when the file's own stop call was sent.
    bool Run() {
        bool stopped = false;
        bool ended = false;
        for (const SRecord& record : replay.records) {
            if (const auto* call = std::get_if<SRenderCall>(&record)) {
                Send(*call);
                stopped = stopped || call->command == RENDER_STOP;
            } else if (const auto* botCall = std::get_if<SBotCall>(&record)) {
                if (botCall->command == BOT_TURN && followed >= 0 && botCall->bot == followedBot) turned = true;
            } else if (const auto* line = std::get_if<SBotLog>(&record)) {
                // The calls of the match's end still belong to its last cycle.
                const int64_t written = ended ? cycle - 1 : cycle;
                if (written >= options.fromCycle) lines.push_back({written, line});
            } else if (std::holds_alternative<SMatchEnd>(record)) {
                ended = true;
            } else if (const auto* end = std::get_if<SCycleEnd>(&record)) {
                cycle = end->cycle;
                turned = false;
                ShowLines();
                if (cycle >= options.fromCycle && !Pace()) return false;
                ++cycle;
            }
        }
        ShowLines();
        return stopped;
    }

    // The stop call the live match ends with, when the file does not hold it.
    void Stop() {
        SRenderCall stop;
        stop.command = RENDER_STOP;
        Call(stop);
    }

    // The last cycle the file holds whole.
    int64_t LastCycle() const { return cycle > 0 ? cycle - 1 : 0; }

private:
    // The bots' lines of the cycle just drawn, below its last frame: they stay in view while
    // the player waits for the next cycle. Never a renderer call, so that the renderer gets
    // exactly the live match's calls.
    void ShowLines() {
        if (lines.empty()) return;
        std::fflush(stdout);  // the renderer's frame first
        for (const auto& [written, line] : lines)
            if (followed < 0 || line->bot == followedBot)
                err << "cycle " << written << ", " << Printable(BotLabel(replay, line->bot)) << ": " << Printable(line->text) << "\n";
        err.flush();
        lines.clear();
    }

    void Send(const SRenderCall& call) {
        for (const SCellChange& change : call.changes) cells[change.index] = change.value;
        const bool skipped = cycle < options.fromCycle && call.command != RENDER_START && call.command != RENDER_STOP;
        if (!skipped) Call(call);
    }

    void Call(const SRenderCall& call) {
        SExchange exchange{};
        exchange.command = call.command;
        exchange.cells = call.withCells ? reinterpret_cast<int32_t*>(cells.data()) : nullptr;
        if (call.command == RENDER_FRAME) {
            const SMatchInfo& match = replay.Match();
            exchange.mapId = match.mapId;
            exchange.width = match.width;
            exchange.height = match.height;
        }
        // Someone else's replay: its texts reach the renderer with control bytes shown as \xNN.
        if (call.command == RENDER_TEXT) Tools::TerminalTextInto(call.text, exchange.text, EXCHANGE_TEXT_SIZE);
        else std::memcpy(exchange.text, call.text.data(), std::min<size_t>(call.text.size(), EXCHANGE_TEXT_SIZE - 1));
        // The mark lives only for this call: the cells stay the recorded ones.
        const int64_t marked = exchange.cells && call.command == RENDER_FRAME ? FollowedCell() : -1;
        const uint32_t before = marked >= 0 ? cells[size_t(marked)] : 0;
        if (marked >= 0) cells[size_t(marked)] |= CELL_FOLLOWED;
        try {
            renderer.render(&exchange);
        } catch (...) {
            // The live match told the renderer of its failure; that call is in the file.
        }
        if (marked >= 0) cells[size_t(marked)] = before;
    }

    // Where the followed player stands at the end of each cycle, from the file.
    void TrackFollowed() {
        const SPlayer& player = replay.Started()->players[size_t(followed)];
        followedBot = player.bot;
        for (const SRecord& record : replay.records) {
            const auto* end = std::get_if<SCycleEnd>(&record);
            if (!end || end->cycle < 0 || size_t(followed) >= end->players.size()) continue;
            const SPlayerState& state = end->players[size_t(followed)];
            endsAt.resize(std::max(endsAt.size(), size_t(end->cycle) + 1), SPoint{player.x, player.y});
            endsAt[size_t(end->cycle)] = SPoint{state.x, state.y};
        }
    }

    // The followed bot's cell in the frame being drawn; -1 when it holds no bot (it left
    // the map). It moves only in its own turn, so before that it stands where the last
    // cycle left it.
    int64_t FollowedCell() const {
        if (followed < 0 || endsAt.empty()) return -1;
        const int64_t at = turned ? cycle : cycle - 1;
        const SPoint p = endsAt[size_t(std::clamp<int64_t>(at, 0, int64_t(endsAt.size()) - 1))];
        const SMatchInfo& match = replay.Match();
        if (p.x < 0 || p.y < 0 || p.x >= match.width || p.y >= match.height) return -1;
        const int64_t index = int64_t(p.y) * match.width + p.x;
        if (size_t(index) >= cells.size() || !(cells[size_t(index)] & (CELL_BLUE | CELL_RED))) return -1;
        return index;
    }

    // Between cycles: waits as the speed says and handles keys. False on quit.
    bool Pace() {
        using Clock = std::chrono::steady_clock;
        if (speed <= 0 && !paused) {
            return terminal.Interactive() ? Handle(terminal.WaitKey(0)) : true;
        }
        const auto due = Clock::now() + std::chrono::duration<double>(paused ? 0 : 1.0 / speed);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count();
            if (!paused && left <= 0) return true;
            const EKey key = terminal.WaitKey(paused ? -1 : static_cast<int>(left));
            if (key == EKey::quit) return false;
            if (key == EKey::step) {
                paused = true;
                return true;
            }
            if (!Handle(key)) return false;
        }
    }

    bool Handle(EKey key) {
        switch (key) {
        case EKey::quit: return false;
        case EKey::pause: paused = !paused; break;
        case EKey::faster: speed = speed <= 0 ? 0 : std::min(speed * 2, 100000.0); break;
        case EKey::slower: speed = speed <= 0 ? 1000 : std::max(speed / 2, 0.25); break;
        default: break;
        }
        return true;
    }

    const SLoadedReplay& replay;
    CRenderer& renderer;
    const SPlayOptions& options;
    std::ostream& err;
    std::vector<std::pair<int64_t, const SBotLog*>> lines;  // not yet shown, with their cycle
    std::vector<uint32_t> cells;
    CTerminal terminal;
    double speed;
    bool paused = false;
    int64_t cycle = 0;
    int followed;               // player index, -1: none
    uint32_t followedBot = 0;   // its bot index
    bool turned = false;        // the followed bot had its turn in this cycle
    std::vector<SPoint> endsAt; // by cycle
};

}  // namespace

bool PlayReplay(const SLoadedReplay& replay, const SPlayOptions& options, std::ostream& out, std::ostream& err) {
    int followed = -1;
    if (!options.follow.empty()) {
        const std::vector<std::string> labels = PlayerLabels(replay);
        const auto it = std::find(labels.begin(), labels.end(), options.follow);
        if (it == labels.end()) {
            err << "varnok-replay: no bot of the match goes by " << Printable(options.follow) << "; its bots are:";
            for (const std::string& label : labels) err << " \"" << Printable(label) << "\"";
            err << "\n";
            return false;
        }
        followed = static_cast<int>(it - labels.begin());
    }
    auto renderer = CreateRenderer(options.renderer);
    if (!renderer) {
        err << "varnok-replay: cannot load the renderer " << options.renderer << "\n";
        return false;
    }
    if (followed >= 0)
        err << "varnok-replay: following " << Printable(BotLabel(replay, replay.Started()->players[size_t(followed)].bot))
            << ", marked * on the text renderer's map; only its lines are shown\n";
    CPlayer player(replay, *renderer, options, followed, err);
    const bool stopped = player.Run();
    if (!stopped) player.Stop();
    // The host's own closing lines, which no renderer call carries.
    std::fflush(stdout);
    for (const std::string& line : ResultLines(replay)) out << "\n" << line << "\n";
    out.flush();
    if (replay.truncated)
        err << "varnok-replay: the replay ends at cycle " << player.LastCycle() << ": the file is truncated\n";
    return true;
}

}  // namespace VK
