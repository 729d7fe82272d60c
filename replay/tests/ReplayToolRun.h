// What the varnok-replay tests share: running the program in an arena, and reading and
// writing replay files record by record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Arena.h"
#include "record/ReplayRecords.h"

namespace VK::ReplayTests {

std::string ReadBytes(const std::string& path);

// Runs varnok-replay with `arguments` in the arena's folder, no input; with `megabytes`, its
// address space bounded to that (not under the sanitizers, which reserve terabytes of
// address space for themselves).
TestSupport::SRunResult Tool(const TestSupport::Arena& arena, const std::vector<std::string>& arguments,
                             int megabytes = 0);
// The arguments as one line, for messages.
std::string Words(const std::vector<std::string>& arguments);

// A replay file varnok-replay must refuse, written as `version`: each command must exit 2
// with one line on standard error that holds `why`.
struct SDamagedReplay {
    const char* file;
    std::vector<Replay::SRecord> records;
    uint32_t version;
    const char* why;
};
// Writes the file into the arena and runs each of `commands`, a command word and then its
// other arguments, with the file's name after the word.
void ExpectRefused(const TestSupport::Arena& arena, const SDamagedReplay& damaged,
                   const std::vector<std::vector<std::string>>& commands);

// The renderer's lines ("R: ...") of a scripted plug-in's trace.
std::vector<std::string> RendererLines(const std::vector<std::string>& trace);

// Every record of the file; a failure to read is a test failure.
std::vector<Replay::SRecord> ReadRecords(const std::string& path);

// The records as a replay file of `version`, compressed in one piece.
void WriteReplay(const std::string& path, const std::vector<Replay::SRecord>& records,
                 uint32_t version = Replay::formatVersion);

}  // namespace VK::ReplayTests
