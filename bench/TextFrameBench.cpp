// One frame of the text renderer plug-in, loaded as the host loads it, with its standard
// output sent to a file; the limit is writing the same bytes with one call.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "BenchMaps.h"
#include "Registration.h"
#include "setup/Plugins.h"

namespace VK::Bench {

namespace {

// The size of the largest arena map.
constexpr int32_t mapWidth = 64;
constexpr int32_t mapHeight = 48;
// The file is wound back now and then so that it stays small.
constexpr int64_t framesPerRewind = 1024;

// Standard output goes to a fresh unnamed file while this lives.
class CStdoutToFile {
public:
    CStdoutToFile() {
        std::cout.flush();
        std::fflush(stdout);
        std::string path = (std::filesystem::temp_directory_path() / "varnok-bench-XXXXXX").string();
        file = mkstemp(path.data());
        if (file < 0) return;
        unlink(path.c_str());
        saved = dup(STDOUT_FILENO);
        dup2(file, STDOUT_FILENO);
    }
    ~CStdoutToFile() {
        std::cout.flush();
        std::fflush(stdout);
        if (saved >= 0) {
            dup2(saved, STDOUT_FILENO);
            close(saved);
        }
        if (file >= 0) close(file);
    }
    CStdoutToFile(const CStdoutToFile&) = delete;
    CStdoutToFile& operator=(const CStdoutToFile&) = delete;

    bool Ready() const { return saved >= 0; }
    void Rewind() const { lseek(STDOUT_FILENO, 0, SEEK_SET); }
    // What was written since the last Rewind.
    std::string Written() const {
        const off_t end = lseek(STDOUT_FILENO, 0, SEEK_CUR);
        std::string bytes(static_cast<size_t>(end), '\0');
        if (pread(file, bytes.data(), bytes.size(), 0) != end) bytes.clear();
        return bytes;
    }

private:
    int file = -1;
    int saved = -1;
};

// A field with a few walls, bots, a corpse, a grenade and a shot: every kind of character.
std::vector<int32_t> FrameCells() {
    SGrid grid = MakeOpenGrid(mapWidth, mapHeight);
    for (int32_t y = 8; y < 40; ++y) grid.cells[static_cast<size_t>(y) * mapWidth + 20] = CELL_WALL;
    grid.cells[5 * mapWidth + 5] = CELL_BLUE | 0x08;
    grid.cells[40 * mapWidth + 50] = CELL_RED | 0x80;
    grid.cells[30 * mapWidth + 30] = CELL_DEAD;
    grid.cells[31 * mapWidth + 31] = CELL_GRENADE;
    grid.cells[5 * mapWidth + 9] = CELL_SHOT;
    return grid.cells;
}

CRenderer* Tessaline() {
    static const std::unique_ptr<CRenderer> renderer = CreateRenderer(TESSALINE_PLUGIN);
    return renderer.get();
}

// The renderer's state is made at its first call; while output goes to a file it is the
// plain console, as in a headless run. Six messages fill the list under the map.
void StartRenderer(CRenderer& renderer) {
    static bool started = false;
    if (started) return;
    started = true;
    SExchange record{};
    record.command = RENDER_START;
    renderer.render(&record);
    for (int i = 0; i < 6; ++i) {
        record = SExchange{};
        record.command = RENDER_TEXT;
        std::snprintf(record.text, sizeof record.text, "ninja-bot (blue) touched by ninja-bot (red) (life : %d) ", i);
        renderer.render(&record);
    }
}

const std::vector<int32_t>& Cells() {
    static const std::vector<int32_t> cells = FrameCells();
    return cells;
}

void DrawFrame(CRenderer& renderer) {
    SExchange record{};
    record.command = RENDER_FRAME;
    record.width = mapWidth;
    record.height = mapHeight;
    record.cells = const_cast<int32_t*>(Cells().data());
    renderer.render(&record);
}

// One frame's bytes as the renderer writes them, captured at the first use; empty when the
// renderer cannot be loaded or its output cannot be caught.
const std::string& FrameBytes() {
    static std::string bytes;
    CRenderer* renderer = Tessaline();
    if (!bytes.empty() || !renderer) return bytes;
    const CStdoutToFile output;
    if (!output.Ready()) return bytes;
    StartRenderer(*renderer);
    output.Rewind();
    DrawFrame(*renderer);
    bytes = output.Written();
    return bytes;
}

void TextFrame(benchmark::State& state) {
    if (FrameBytes().empty()) {
        state.SkipWithError("no frame from " TESSALINE_PLUGIN);
        return;
    }
    CRenderer& renderer = *Tessaline();
    const CStdoutToFile output;
    if (!output.Ready()) {
        state.SkipWithError("cannot redirect standard output");
        return;
    }
    int64_t frames = 0;
    const CAllocationProbe probe;
    for (auto _ : state) {
        if (++frames % framesPerRewind == 0) output.Rewind();
        DrawFrame(renderer);
    }
    probe.Report(state);
    state.counters["bytes"] = static_cast<double>(FrameBytes().size());
}

void OneWrite(benchmark::State& state) {
    const std::string& bytes = FrameBytes();
    const CStdoutToFile output;
    if (bytes.empty() || !output.Ready()) {
        state.SkipWithError("no frame captured or no file to write");
        return;
    }
    int64_t frames = 0;
    const CAllocationProbe probe;
    for (auto _ : state) {
        if (++frames % framesPerRewind == 0) output.Rewind();
        if (write(STDOUT_FILENO, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
            state.SkipWithError("write failed");
            break;
        }
    }
    probe.Report(state);
    state.counters["bytes"] = static_cast<double>(bytes.size());
}

}  // namespace

void RegisterTextFrame(CFigureBook& book) {
    Register("TextFrame/64x48", &TextFrame);
    Register("OneWrite/64x48", &OneWrite);
    book.Add({"Tessaline frame to a file, 64x48", "TextFrame/64x48", "OneWrite/64x48", 0.0, false, ""});
}

}  // namespace VK::Bench
