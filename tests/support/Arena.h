// A throw-away working directory for one run of the real Varnok: config, rules, maps and
// plug-in files written by the test, the program run there, and what it printed and what
// the plug-ins recorded read back.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "Program.h"
#include "TempDir.h"

namespace VK::TestSupport {

class Arena {
public:
    Arena();
    ~Arena();
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    const std::string& Path() const { return dir.Path(); }

    // Writes a file (parents created) relative to the working directory.
    void Write(const std::string& relative, const std::string& content) const;
    // config.cfg with the test folders (Renderers R, Rules Ru, Bots B, Maps M) and then
    // `settings`, one key a line.
    void WriteConfig(const std::string& settings) const;

    // A copy of the scripted bot library whose embedded script is `script`.
    void AddBot(const std::string& relative, const std::string& script) const;
    // A copy of the recording renderer; script "THROW" makes it fail at every call.
    void AddRenderer(const std::string& relative, const std::string& script = "") const;
    // A copy of the renderer that draws nothing.
    void AddSilentRenderer(const std::string& relative) const;
    // A copy of any file, e.g. a real plug-in.
    void Copy(const std::string& from, const std::string& relative) const;

    // Runs Varnok here with `input` on standard input, killing it after `timeoutSeconds`.
    SRunResult Run(const std::string& input = "", int timeoutSeconds = 60) const;
    // The same with no input, and SIGTERM to Varnok alone (not its bot processes) as soon as
    // `when` holds (asked every 20 ms).
    SRunResult RunAndTerminate(const std::function<bool()>& when, int timeoutSeconds = 60) const;

    // The plug-ins' trace.log, line by line.
    std::vector<std::string> Trace() const;

private:
    SRunResult RunWith(const std::string& input, int timeoutSeconds, const std::function<bool()>* terminateWhen) const;

    TempDir dir;
};

// The shipped arena in this one: the source tree's rules and maps in Rules/ and Maps/, the
// Quiet renderer in Renderers/, and `copies` each of the sample and the starter bot as
// Bots/ninja-N.so and Bots/starter-N.so. The config is the caller's.
void AddSampleArena(const Arena& arena, int copies);

// The duel in this arena: config (folders R, Ru, B, M; no randomness, no shared time),
// rules, a 4 x 1 map and two scripted bots; the renderer is the caller's, in R/. Blue alice
// waits; red bob turns left, steps and fires twice, so red wins in three cycles.
void AddDuel(const Arena& arena, int renderingSpeed = 0);
// A match of waiting, recording renderer in R/: blue alice waits 40 turns, red bob waits
// and quits in cycle 31; config (no randomness, no shared time, GameResult result.json)
// with GameCycleLimit `cycleLimit` (the rest of that line may add keys).
void AddStandoff(const Arena& arena, const std::string& cycleLimit);
// The duel's rules file, and the standard rules text of the whole-program tests.
extern const char* const duelRules;
extern const char* const standardRules;
// The standard rules with the given keys set to other values, in the same order; a key the
// standard rules do not have is an error in the test (it throws).
std::string RulesWith(std::initializer_list<std::pair<std::string, int>> changes);

// A whole file's bytes; empty when it cannot be read.
std::string ReadFile(const std::string& path);
// `text` `times` times over: the lines of a scripted bot's turns.
std::string Repeat(const std::string& text, int times);

// The report lines "Load configuration file..." through "Using map : ..." for one
// configuration, in the exact layout of the setup report.
std::string Lines(const std::vector<std::string>& lines);

// Processes whose working directory is `directory`: a match's host, its helpers and anything
// they might have started, so a test can say that nothing is left running.
std::vector<std::string> ProcessesIn(const std::string& directory);

}  // namespace VK::TestSupport
