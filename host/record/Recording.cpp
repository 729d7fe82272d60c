#include "Recording.h"

#include <charconv>
#include <iostream>
#include <limits>

#include "game/GameSetup.h"
#include "game/Random.h"
#include "tools/Clock.h"
#include "ReplayWriter.h"
#include "ResultWriter.h"

namespace VK {

namespace {

// A whole decimal number without sign, blanks around it allowed; false for anything else.
bool ParseCount(const std::string& value, uint64_t& number) {
    const size_t first = value.find_first_not_of(" \t\r");
    const size_t last = value.find_last_not_of(" \t\r");
    if (first == std::string::npos) return false;
    const char* begin = value.data() + first;
    const char* end = value.data() + last + 1;
    const auto [stop, error] = std::from_chars(begin, end, number);
    return error == std::errc() && stop == end;
}

}  // namespace

bool ReadSeedSetting(const std::string& value, uint32_t& seed) {
    uint64_t number = 0;
    if (!ParseCount(value, number) || number > std::numeric_limits<uint32_t>::max()) {
        std::cerr << "GameSeed " << value << " is not a number from 0 to 4294967295: ignored\n";
        return false;
    }
    seed = static_cast<uint32_t>(number);
    return true;
}

int64_t ReadCycleLimitSetting(const std::string& value) {
    uint64_t number = 0;
    if (!ParseCount(value, number) || number > uint64_t{std::numeric_limits<int64_t>::max()}) {
        std::cerr << "GameCycleLimit " << value << " is not a number of cycles: no limit\n";
        return 0;
    }
    return static_cast<int64_t>(number);
}

void PrepareRecording(SGameSetup& setup) {
    const bool recorded = !setup.settings.replayPath.empty() || !setup.settings.resultPath.empty();
    if (!setup.settings.seedGiven && setup.settings.randomSeed && recorded) {
        setup.settings.seed = Tools::SecondsSince1970();
        setup.settings.seedGiven = true;
    }
    if (setup.settings.seedGiven) SeedRandom(setup.settings.seed);
    if (!setup.settings.resultPath.empty())
        if (auto writer = CResultWriter::Open(setup.settings.resultPath)) setup.observers.push_back(std::move(writer));
    if (!setup.settings.replayPath.empty())
        if (auto writer = CReplayWriter::Open(setup.settings.replayPath)) setup.observers.push_back(std::move(writer));
}

}  // namespace VK
