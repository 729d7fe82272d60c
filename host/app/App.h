// CApp is a small reusable application frame: Init once, Update until it says stop,
// Shutdown once, then destroy. It knows nothing of matches.
#pragma once

#include <memory>

class CApp {
public:
    virtual ~CApp() = default;
    // Called once by Run; false skips the loop and Shutdown.
    virtual bool Init() { return true; }
    // Called by Run back to back while it returns true.
    virtual bool Update() { return true; }
    // Called once by Run after the loop.
    virtual void Shutdown() {}

    // Drives the lifecycle and destroys the application, also after a failed Init. Always 0.
    static int Run(std::unique_ptr<CApp> app);
};
