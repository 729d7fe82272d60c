#include "App.h"

int CApp::Run(std::unique_ptr<CApp> app) {
    if (app->Init()) {
        while (app->Update()) {
        }
        app->Shutdown();
    }
    app.reset();
    return 0;
}
