// ArenaView: the 3D renderer's state, and the rules that turn the host's map into a scene:
// a floor, a box per wall plus a frame of boxes around the map, and a pool of 32 spheres
// for bots, dead bots, grenades and shots. It drives the engine tuk on the host's thread;
// the engine draws on its own thread, one frame behind.
//
// Not the plug-in entry: `render` (Lumivane.cpp) keeps one ArenaView and calls
// RenderCommand.
#pragma once

#include "Batch.h"
#include "tuk/Camera.h"
#include "tuk/Font.h"
#include "tuk/Window.h"

#include <Exchange.h>

#include <cstdint>
#include <memory>

class ArenaView {
public:
    static constexpr int ITEM_POOL = 32;
    static constexpr float SPHERE_RADIUS = 0.5f;
    static constexpr uint32_t SPHERE_SEGMENTS = 16;
    static constexpr float BOX_SIZE = 1;
    static constexpr float FLOOR_SIZE = 100;
    static constexpr float FLOOR_REPEAT = 10;
    static constexpr float ITEM_HEIGHT = 0.5f;
    static constexpr uint32_t WHITE = 0xFFFFFFFF;

    static constexpr uint32_t FLAG_INITIALISED = 1;
    static constexpr uint32_t FLAG_BUILT = 2;
    static constexpr uint32_t FLAG_STOPPED = 4;   // after RENDER_STOP everything is ignored

    ArenaView() = default;
    ArenaView(const ArenaView&) = delete;
    ArenaView& operator=(const ArenaView&) = delete;
    // Ends the render thread and withdraws everything this view registered with the engine.
    ~ArenaView();

    // RENDER_START: camera, window (device and render thread), font, floor.
    void Initialise();
    // RENDER_FRAME: build the arena on the first frame, place the items, draw. The pump's
    // result: 0 when the window has just received the quit message, else 1. Until a frame
    // brings a map to build from, nothing is drawn.
    int Frame(int32_t width, int32_t height, const int32_t* cells);
    // The first frame after Initialise: walls, border and the item pool from this map.
    void BuildArena(int32_t width, int32_t height, const int32_t* cells);
    // Every frame once built: all pool spheres hidden, none used.
    void HideItems();
    // Frame, for each flag of each cell: the next pool sphere, coloured and scaled for flag.
    void ShowItem(uint32_t flag, int32_t x, int32_t y);
    // RENDER_STOP: wait for the frame being drawn, then end the render thread.
    void Shutdown();

    // The world point of map cell (x, y) on the map of the current frame.
    tuk::Vector3 WorldPoint(int32_t x, int32_t y) const;

    tuk::Camera camera;
    Batch floor;
    Batch walls;
    Batch items;
    int32_t itemsUsed = 0;
    uint32_t flags = 0;

    std::unique_ptr<tuk::Font> font;
    int32_t mapWidth = 0;    // the map of the frame being built
    int32_t mapHeight = 0;
};

// The colour and scale of an item sphere for a cell flag; false for other flags.
bool ItemLook(uint32_t flag, tuk::Vector4* colour, float* scale);

// One call of `render`: the command of the record. Reads only command, width, height and
// cells; writes nothing into it.
int RenderCommand(ArenaView& view, const SExchange* exchange);
