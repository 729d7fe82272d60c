// The Lumivane plug-in loaded like the host loads it, for the plug-in tests of either
// device. LUMIVANE_PATH names the library the including test is built for.
#pragma once

#include <Exchange.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

#include "tools/DLL.h"

inline size_t ThreadCount() {
    return size_t(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                std::filesystem::directory_iterator()));
}

// Whether the library is still mapped in this process.
inline bool StillLoaded() {
    void* handle = dlopen(LUMIVANE_PATH, RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
}

class LoadedLumivane : public ::testing::Test {
protected:
    void SetUp() override {
        // A sanitizer may start a helper thread of its own with the first thread made.
        std::thread([] {}).join();
        library = std::make_unique<VK::Tools::CDLL>();
        ASSERT_TRUE(library->Load(LUMIVANE_PATH));
        render = reinterpret_cast<RenderFunction>(library->GetSymbol("render"));
        ASSERT_NE(render, nullptr);
    }

    // One call with a cleared record; frames carry a 4 x 3 map with every kind of cell.
    int Send(int command) {
        SExchange exchange{};
        exchange.command = command;
        if (command == RENDER_FRAME) {
            exchange.width = 4;
            exchange.height = 3;
            exchange.cells = cells.data();
        }
        return render(&exchange);
    }

    void Unload() { library.reset(); }

    std::unique_ptr<VK::Tools::CDLL> library;
    RenderFunction render = nullptr;
    std::vector<int32_t> cells = {CELL_WALL, 0, CELL_BLUE, 0,  0, CELL_RED | CELL_SHOT, 0, 0,
                                  0, CELL_DEAD, 0, CELL_GRENADE};
};
