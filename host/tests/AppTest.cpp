/*
 * Runs CApp::Run on a counting app that appends one letter per call to a shared log, so the log
 * spells out the order of Init, Update, Shutdown and destruction.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/App.h"

namespace {

struct SLog {
    std::string calls;
};

class CCountingApp : public CApp {
public:
    CCountingApp(SLog& log, bool initResult, int updates) : log(log), initResult(initResult), updates(updates) {}
    ~CCountingApp() override { log.calls += "~"; }
    bool Init() override {
        log.calls += "I";
        return initResult;
    }
    bool Update() override {
        log.calls += "U";
        // Pre-decrement: with updates 3, Update answers true, true, false, which gives three U's
        // before S.
        return --updates > 0;
    }
    void Shutdown() override { log.calls += "S"; }

private:
    SLog& log;
    bool initResult;
    int updates;
};

TEST(CApp, RunsInitUpdatesShutdownAndDestroys) {
    struct Case {
        bool init;
        int updates;
        const char* calls;
    } cases[] = {{true, 3, "IUUUS~"}, {true, 1, "IUS~"}, {false, 3, "I~"}};
    for (const Case& c : cases) {
        SLog log;
        EXPECT_EQ(CApp::Run(std::make_unique<CCountingApp>(log, c.init, c.updates)), 0);
        EXPECT_EQ(log.calls, c.calls);
    }
}

}  // namespace
