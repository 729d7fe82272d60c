// CResultWriter: the GameResult file, a JSON summary of one match written when the match
// ends (also after a failed setup, with result "none"). Layout: docs/result-format.md.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "Fingerprint.h"
#include "game/Map.h"
#include "game/MatchObserver.h"
#include "game/Rules.h"

namespace VK {

class CResultWriter : public IMatchObserver {
public:
    // Creates (empties) the file at path now; null after one line on standard error when
    // it cannot be written. Messages start with `keyName`, the setting that asked for it.
    static std::unique_ptr<CResultWriter> Open(const std::string& path, const std::string& keyName);
    ~CResultWriter() override;

    void MatchStarting(const CGame& game) override;
    void MatchStarted(const CGame& game) override;
    void CycleEnded(const CGame& game, bool) override { fingerprint.Add(game); }
    void MatchEnding(const CGame& game) override;

    // The whole file's text for the match as it stands.
    std::string Describe(const CGame& game) const;

private:
    explicit CResultWriter(std::FILE* file) : file(file) {}

    std::FILE* file;

    std::string path, temporary;  // the result file, and the one written before the rename
    std::string keyName;
    std::vector<const CBot*> loaded;  // every loaded bot, shuffled order
    std::unordered_map<const CBot*, SPoint> spawns;
    CMatchFingerprint fingerprint;
};

// The seven rule values as the result and export files show them.
nlohmann::ordered_json RulesJson(const SRules& rules);

// The result word of a match: "blue", "red", "tie", or "none" before it started.
const char* ResultWord(const CGame& game);

}  // namespace VK
