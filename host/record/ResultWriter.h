// CResultWriter: the GameResult file, a JSON summary of one match written when the match
// ends (also after a failed setup, with result "none"). Layout: docs/result-format.md. On a
// pipe or device it is written as the match object goes, after the plug-ins' last calls, and
// only when a bot's crash or hang has not taken the pipe first (tools/ResultPipe.h).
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
    // Writes the text and closes the file (renaming a temporary into place); one line on
    // standard error when that fails.
    void Write(const std::string& text);

    std::FILE* file;
    bool pipe = false;    // a pipe or device: written last, unless a crash or hang took it
    std::string pending;  // a pipe's result, from MatchEnding until the writer goes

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
