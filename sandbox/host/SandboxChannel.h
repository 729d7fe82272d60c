// VK::Sandbox::CSandboxChannel is the host's side of one bot that runs in a process of its
// own: it starts the helper program for the bot's file (HelperStart.cpp), hands calls over
// through shared memory and a futex and bounds each by the time limit (HelperCalls.cpp),
// passes on what it wrote (HelperOutput.cpp), and ends and reaps the process (HelperEnd.cpp).
// Is: the process, the shared record and cells, the wait. Is not: the match; what a failed
// bot means for the match is decided by CGame.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "BetweenCalls.h"
#include "Exchange.h"
#include "ProcessProbe.h"
#include "game/SandboxSettings.h"
#include "sandbox/isolation/FileView.h"
#include "tools/BotCallOutcome.h"
#include "tools/OutputCapture.h"
#include "tools/OutputRelay.h"

namespace VK::Sandbox {

struct SSharedCall;

class CSandboxChannel {
public:
    // Called by the setup for every bot file, in two steps, so that several helpers load
    // their libraries at the same time. Start begins the helper; null when it cannot, with
    // `error` saying why (no helper, no shared memory...), or with `error` empty and
    // `loadError` saying why when the file is no regular file to load.
    // AwaitLoaded then waits until the helper has loaded the library, at most the load time
    // limit. False when it did not bind "update": with `error` saying why when the helper
    // failed (a crash while loading), else with `loadError` why the loader refused the file
    // (empty when it loaded but exports no "update").
    static std::unique_ptr<CSandboxChannel> Start(const std::string& library, const SSandboxSettings& settings,
                                                  std::string& error, std::string& loadError);
    bool AwaitLoaded(std::string& error, std::string& loadError);

    // Asks the helper to unload the library and end; kills it when it does not within the
    // time limit. Always reaps it, then passes on what it wrote at its end.
    ~CSandboxChannel();
    // The same, before the channel goes: what it wrote stays to be taken.
    void End();
    CSandboxChannel(const CSandboxChannel&) = delete;
    CSandboxChannel& operator=(const CSandboxChannel&) = delete;

    // The record the bot sees; the host fills it before Call and reads it after.
    SExchange& Record();
    // The bot's view of the cells, room for count words; null when the memory cannot grow.
    int32_t* Cells(size_t count);

    // One call of the bot's update with the record as it is. `failed` when the process
    // died, overran the time limit or its memory; it is then gone and FailureReason says why.
    // CPU the process used since its last answer is charged to this call (see BetweenCalls.h).
    EBotCallOutcome Call(bool withCells);
    // Milliseconds the last call was charged for the process's CPU before it (0 for a bot
    // that keeps still between calls).
    uint32_t ChargedMs() const { return chargedMs; }

    // With outputCapture: moves what the process wrote since the last time into `text`, at
    // most outputCapture bytes; true when it wrote more (the rest is dropped).
    bool TakeOutput(std::string& text) { return output.Take(text); }
    // After each call: appends what the bot wrote to the files it may append to to the real
    // files and, without outputCapture, passes its standard output and error on to the
    // host's (HelperOutput.cpp).
    void PassOn();

    bool Failed() const { return failed; }
    // "SIGSEGV", "exit status 0", "time limit", "memory limit"...; empty while it works.
    const std::string& FailureReason() const { return failureReason; }

private:
    CSandboxChannel() = default;
    // Waits for the helper to leave CALL_PENDING/CALL_IDLE; false at death or after budgetNs.
    bool AwaitAnswer(uint32_t handedOver, int64_t budgetNs);
    // The host's look at the process after its answer (see BetweenCalls.h): stops one that
    // could run until its next call, so that its threads take no time from the others'; parks
    // one back in its wait; reads its CPU clock.
    void AfterAnswer();
    // Wakes the helper wherever it waits, for the end.
    void WakeToEnd();
    // The process's CPU clock; -1 when unknown.
    int64_t ReadCpu() const;
    void Pause();
    void Resume();
    bool ChildEnded();
    // Once the process has ended by itself: fails with how it ended.
    void FailAsEnded();
    void Fail(const std::string& reason);
    void KillAndReap();

    uint32_t timeLimitMs = 1000;
    uint32_t loadTimeLimitMs = 1000;
    pid_t pid = -1;
    bool reaped = false;
    bool stopped = false;
    int status = 0;
    CProcessProbe probe;
    bool probed = false;  // the probe reads the process
    CBetweenCalls betweenCalls;
    std::atomic<uint32_t> parking{0};  // the host's own word a helper back in its wait sleeps on
    bool parked = false;
    uint32_t chargedMs = 0;
    // The shared page and the socket for the cells' files (HelperMemory.cpp); the
    // helper's end of the socket in helperSocket.
    bool OpenMemory(int& helperSocket);
    // A new memory file for the cells, sent to the helper: each file's size is sealed.
    bool NewCells(size_t bytes);
    // A helper that will have no call: what it wrote (its own complaints among it) goes to
    // the host's standard error even when the match logs bots' output.
    void PassOnUnlogged();

    int memory = -1;       // the shared memory file: the page, sized and sealed before the start
    int cellsSocket = -1;  // the host's end of the socket the cells' memory files go over
    int lifeline = -1;  // write end of the pipe the helper watches to die with the host
    // Standard output (and error, with outputCapture) and standard error of the helper.
    Tools::COutputCapture output, errors;
    bool relays = false;  // without outputCapture: passed on to the host's streams
    Tools::COutputRelay outputRelay{stdout}, errorRelay{stderr};
    std::vector<Sandbox::SAppendFile> appendFiles;
    std::vector<size_t> appended;  // bytes of each private file passed on so far
    SSharedCall* shared = nullptr;
    int32_t* cells = nullptr;
    size_t cellBytes = 0;
    bool failed = false;
    std::string failureReason;
};

// The helper program's path for a bot file: settings.helper, else varnok-bot-sandbox beside
// this program; for a Python bot file the same name with "-python".
std::string HelperPath(const SSandboxSettings& settings, const std::string& botFile);

}  // namespace VK::Sandbox
