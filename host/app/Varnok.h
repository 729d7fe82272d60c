// VK::CVarnok, the host application: sets up the match from config.cfg, runs it cycle by
// cycle, and waits for the return key at the end.
#pragma once

#include <memory>

#include "game/Game.h"
#include "App.h"

namespace VK {

// Called by the host program after each cycle: how the match ended, on standard output;
// nothing while it goes on.
void PrintOutcome(const SMatchOutcome& outcome);

class CVarnok : public CApp {
public:
    // Shows "Press <return> to exit" and waits for a line (or the end of input).
    ~CVarnok() override;
    bool Init() override;
    bool Update() override;
    void Shutdown() override;

private:
    std::unique_ptr<CGame> game;
};

}  // namespace VK
