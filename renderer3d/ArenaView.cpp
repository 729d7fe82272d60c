/*
 * Draws a shared cell grid as a 3D arena with the tuk library, driven by RenderCommand's start,
 * frame and stop commands. Initialise sets up the camera, window, font and a default floor. The
 * first Frame that carries a map builds the wall boxes (map walls plus a border) and a pool of
 * item spheres, once. Every later Frame clears the spheres, shows one per item flag per cell up to
 * ITEM_POOL, updates the title with team counts and pumps the window. FLAG_INITIALISED, FLAG_BUILT
 * and FLAG_STOPPED carry this state between calls, and the destructor takes back from the scene
 * everything the view added.
 */
#include "ArenaView.h"

#include "tuk/Builders.h"
#include "tuk/File.h"
#include "tuk/Render.h"
#include "tuk/Scene.h"
#include "tuk/Shader.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdint>

using tuk::Model;
using tuk::Scene;

namespace {

const char* const FLOOR_TEXTURE = "Data/Texture/gcheck.tga";
const char* const WALL_TEXTURE = "Data/Texture/briques.jpg";
const char* const ITEM_TEXTURE = "Data/Texture/smiley.png";

// The order in which a cell's flags take pool spheres.
const uint32_t ITEM_FLAGS[] = {CELL_DEAD, CELL_GRENADE, CELL_SHOT, CELL_BLUE, CELL_RED};

// Kept by the window for its whole life, so it lives as long as the library.
tuk::WindowParams windowParams;

// A texture from a file; a file that cannot be read leaves the texture empty.
void LoadTexture(tuk::Texture& texture, const char* path) {
    tuk::File file;
    file.Load(path);
    texture.Load(file);
}

// One default material for the batch, drawing with the batch's texture.
void GiveMaterials(Batch& batch, size_t count) {
    // Each material keeps a pointer to batch.texture, so the batch must not move while its
    // materials are in use.
    batch.materials.assign(count, tuk::Material{});
    for (tuk::Material& material : batch.materials) {
        material.SetTexture(0, &batch.texture);
    }
}

// True when p points into v's storage. The destructor uses this to find the floor's models among
// the scene's models, and an empty vector holds nothing.
template <class T>
bool Holds(const std::vector<T>& v, const void* p) {
    return !v.empty() && p >= static_cast<const void*>(v.data()) &&
           p < static_cast<const void*>(v.data() + v.size());
}

// The shape without the triangles of its bottom face: a wall's lies on the floor, never
// seen and casting no shadow, and every triangle costs the rasteriser its setup.
tuk::MeshData WithoutBottom(tuk::MeshData shape) {
    // lowest starts at 0, so only vertices below zero can lower it. A triangle counts as bottom
    // only when all three of its corners are exactly at that height.
    float lowest = 0;
    for (const tuk::Vertex& v : shape.vertices) {
        lowest = std::min(lowest, v.position[1]);
    }
    std::vector<int32_t> kept;
    // The i + 2 test skips any trailing indices that do not make a full triangle.
    for (size_t i = 0; i + 2 < shape.indices.size(); i += 3) {
        const int32_t* t = &shape.indices[i];
        const bool bottom = shape.vertices[size_t(t[0])].position[1] == lowest &&
                            shape.vertices[size_t(t[1])].position[1] == lowest &&
                            shape.vertices[size_t(t[2])].position[1] == lowest;
        if (!bottom) {
            kept.insert(kept.end(), t, t + 3);
        }
    }
    shape.indices = std::move(kept);
    return shape;
}

// The floor quad of a side, textured FLOOR_TILE units a repeat.
void BuildFloor(Batch& floor, float size) {
    // The model is rebuilt in place, so the pointer the scene holds to models[0] stays valid.
    tuk::Model& ground = floor.models[0];
    ground = tuk::Model{};
    const float repeat = size / ArenaView::FLOOR_TILE;
    tuk::BuildQuad(&ground, size, size, &floor.materials[0], tuk::QUAD_HORIZONTAL,
                   ArenaView::WHITE, repeat, repeat, &tuk::DefaultShader());
    ground.SetShadowed(true);
    // Nothing lies under the floor: it only receives shadows.
    ground.SetCastsShadow(false);
}

}  // namespace

// Gives the colour and scale for an item flag. Any other flag, such as a wall, returns false and
// leaves both outputs unchanged.
bool ItemLook(uint32_t flag, tuk::Vector4* colour, float* scale) {
    switch (flag) {
    case CELL_BLUE: *colour = {0, 0, 1, 1}; *scale = 1; return true;
    case CELL_RED: *colour = {1, 0, 0, 1}; *scale = 1; return true;
    case CELL_DEAD: *colour = {0.5f, 0.5f, 0.5f, 1}; *scale = 1; return true;
    case CELL_GRENADE: *colour = {1, 0, 1, 1}; *scale = 0.5f; return true;
    case CELL_SHOT: *colour = {1, 1, 0, 1}; *scale = 0.5f; return true;
    default: return false;
    }
}

uint32_t PackColour(const tuk::Vector4& colour) {
    auto byte = [](float c) { return uint32_t(std::lround(std::clamp(c, 0.0f, 1.0f) * 255)); };
    return byte(colour.w) << 24 | byte(colour.x) << 16 | byte(colour.y) << 8 | byte(colour.z);
}

// Rendering is stopped before its lists are cleared. The input handler is removed only if it is
// still this view, and only what this view added to the scene is erased.
ArenaView::~ArenaView() {
    if (tuk::Render* render = tuk::Render::Live()) {
        render->Stop();
        render->ClearLists();
    }
    if (tuk::Window* window = tuk::Window::Live(); window && window->Input() == this) {
        window->SetInputHandler(nullptr);
    }
    if (Scene* scene = Scene::Live()) {
        std::erase(scene->cameras, &camera);
        std::erase(scene->overlays, font.get());
        std::erase_if(scene->models, [this](const Model* m) { return Holds(floor.models, m); });
        std::erase(scene->batches, &walls.boxes);
        std::erase(scene->batches, &items.spheres);
    }
}

void ArenaView::OnInput(const tuk::device::Message& message) {
    control.OnInput(message, camera);
}

// Covers the larger map side plus a border cell at each end, doubled, rounded up to a multiple of
// 2 * FLOOR_TILE, and never smaller than FLOOR_SIZE. For 32 x 24, needed is 2 * 34 = 68 before
// rounding.
float ArenaView::FloorSizeFor(int32_t width, int32_t height) {
    const float needed = 2 * float(std::max(width, height) + 2);
    return std::max(FLOOR_SIZE, std::ceil(needed / (2 * FLOOR_TILE)) * 2 * FLOOR_TILE);
}

tuk::Vector3 ArenaView::WorldPoint(int32_t x, int32_t y) const {
    // Centres the map on the origin using integer halves. For width 32, x from 0 to 31 gives -16
    // to 15 and the border at x = -1 gives -17; for width 31, x gives -15 to 15.
    return {float(x - (mapWidth >> 1)), ITEM_HEIGHT, float(y - (mapHeight >> 1))};
}

void ArenaView::Initialise() {
    // Runs once only, and never after Shutdown.
    if (flags & (FLAG_INITIALISED | FLAG_STOPPED)) {
        return;
    }
    Scene& scene = Scene::Instance();

    camera.mode = tuk::CAMERA_FOLLOW;
    camera.eyeSource = nullptr;
    camera.targetSource = nullptr;
    control.Home(camera);
    scene.cameras.push_back(&camera);

    windowParams = {.x = 100, .y = 100, .width = 800, .height = 600,
                    .title = "Varnok - Lumivane", .fullScreen = 0, .colourBits = 32,
                    .depthBits = 16, .vsync = vsync ? 1 : 0};
    tuk::Window& window = tuk::Window::Instance();
    window.Create(&windowParams);
    window.SetInputHandler(this);

    font = std::make_unique<tuk::Font>("Arial", 20, 0);
    scene.overlays.push_back(font.get());

    LoadTexture(floor.texture, FLOOR_TEXTURE);
    GiveMaterials(floor, 1);
    floor.models.clear();
    floor.models.resize(1);
    BuildFloor(floor, FLOOR_SIZE);
    // The destructor finds this pointer again with Holds, because it points into floor.models.
    scene.models.push_back(&floor.models[0]);

    flags |= FLAG_INITIALISED;
}

int ArenaView::Frame(int32_t width, int32_t height, const int32_t* cells) {
    if (flags & FLAG_STOPPED) {
        return 1;
    }
    // A record without a map (or with a nonsense size) shows no cells.
    const bool haveMap = cells && width > 0 && height > 0;
    // The size is stored on every frame so that WorldPoint places items for this frame's map. It
    // is zero when there is no map.
    mapWidth = haveMap ? width : 0;
    mapHeight = haveMap ? height : 0;

    if ((flags & FLAG_INITIALISED) && !(flags & FLAG_BUILT)) {
        // Building loads through the device, which is the host's only until the first
        // hand-over: no frame is handed over before the arena is built.
        if (!haveMap) {
            return 1;
        }
        // BuildArena sets FLAG_BUILT, so walls are built from the first map only. Later frames
        // change the items but not the walls.
        BuildArena(width, height, cells);
    }
    if (flags & FLAG_BUILT) {
        // All spheres are cleared every frame and then refilled from the current cells.
        HideItems();
    }
    int32_t blue = 0;
    int32_t red = 0;
    for (int32_t y = 0; haveMap && y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            // The 64-bit index keeps y * width from overflowing a 32-bit int on large grids.
            const uint32_t cell = uint32_t(cells[int64_t(y) * width + x]);
            blue += (cell & CELL_BLUE) ? 1 : 0;
            red += (cell & CELL_RED) ? 1 : 0;
            // A cell with several item flags gets one sphere per flag, all at the same point.
            for (uint32_t flag : ITEM_FLAGS) {
                if (cell & flag) {
                    ShowItem(flag, x, y);
                }
            }
        }
    }
    if (haveMap) {
        ShowTeams(blue, red);
    }
    // The window's Pump result is the frame's result. Stopped frames, and unbuilt frames without a
    // map, return 1 without pumping.
    return tuk::Window::Instance().Pump();
}

void ArenaView::BuildArena(int32_t width, int32_t height, const int32_t* cells) {
    Scene& scene = Scene::Instance();
    mapWidth = width;
    mapHeight = height;
    control.SetMap(width, height);

    const float floorSize = FloorSizeFor(width, height);
    // The floor is rebuilt only when the map needs a larger one; otherwise the default floor
    // stays.
    if (floorSize > FLOOR_SIZE) {
        BuildFloor(floor, floorSize);
    }

    // Boxes by square region of the map with its border, for the frustum test.
    const int64_t regionsPerRow = (int64_t(width) + 2 + REGION_CELLS - 1) / REGION_CELLS;
    std::vector<tuk::StaticBatch::Place> places;
    // A box stands on each wall cell and on the border around the map, corners left out.
    auto boxAt = [&](int32_t x, int32_t y) {
        const bool insideX = x >= 0 && x < width;
        const bool insideY = y >= 0 && y < height;
        if (insideX && insideY) {
            return (cells[int64_t(y) * width + x] & CELL_WALL) != 0;
        }
        return (insideX && (y == -1 || y == height)) || (insideY && (x == -1 || x == width));
    };
    auto placeBox = [&](int32_t x, int32_t y) {
        const int64_t region = ((int64_t(y) + 1) / REGION_CELLS) * regionsPerRow +
                               (int64_t(x) + 1) / REGION_CELLS;
        using tuk::StaticBatch;
        // Marks each side of the box that touches another box.
        const uint8_t covered =
            (boxAt(x + 1, y) ? StaticBatch::SIDE_HIGH_X : 0) |
            (boxAt(x - 1, y) ? StaticBatch::SIDE_LOW_X : 0) |
            (boxAt(x, y + 1) ? StaticBatch::SIDE_HIGH_Z : 0) |
            (boxAt(x, y - 1) ? StaticBatch::SIDE_LOW_Z : 0);
        places.push_back(
            {WorldPoint(x, y), int32_t(std::min<int64_t>(region, INT32_MAX)), covered});
    };
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            if (cells[int64_t(y) * width + x] & CELL_WALL) {
                placeBox(x, y);
            }
        }
    }
    // The border columns and rows cover only the cells next to the map, which leaves the corners
    // out.
    for (int32_t x : {-1, width}) {
        for (int32_t y = 0; y < height; ++y) {
            placeBox(x, y);
        }
    }
    for (int32_t y : {-1, height}) {
        for (int32_t x = 0; x < width; ++x) {
            placeBox(x, y);
        }
    }
    LoadTexture(walls.texture, WALL_TEXTURE);
    walls.material = tuk::Material{};
    walls.material.SetTexture(0, &walls.texture);
    // A closed box: its faces turned away are always behind the others.
    walls.material.cullMode = tuk::device::CULL_CCW;
    walls.boxes.Build(WithoutBottom(tuk::BoxData(BOX_SIZE, WHITE, 1, 1)), std::move(places), &walls.material,
                      &tuk::DefaultShader());
    scene.batches.push_back(&walls.boxes);

    LoadTexture(items.texture, ITEM_TEXTURE);
    items.material = tuk::Material{};
    items.material.SetTexture(0, &items.texture);
    // ITEM_POOL spheres are made once here; HideItems and ShowItem only refill them each frame.
    items.spheres.Build(tuk::SphereData(SPHERE_RADIUS, SPHERE_SEGMENTS, WHITE), ITEM_POOL,
                        &items.material, &tuk::DefaultShader());
    scene.batches.push_back(&items.spheres);
    flags |= FLAG_BUILT;
}

void ArenaView::HideItems() {
    itemsUsed = 0;
    items.spheres.Clear();
}

void ArenaView::ShowItem(uint32_t flag, int32_t x, int32_t y) {
    tuk::Vector4 colour;
    float scale = 1;
    // Nothing is drawn before the arena is built, once the pool is full, or for a flag ItemLook
    // does not know.
    if (!(flags & FLAG_BUILT) || itemsUsed >= ITEM_POOL || !ItemLook(flag, &colour, &scale)) {
        return;
    }
    shown[itemsUsed++] = {colour, scale, x, y};
    items.spheres.Add(WorldPoint(x, y), scale, PackColour(colour));
}

void ArenaView::ShowTeams(int32_t blue, int32_t red) {
    // The title is rewritten only when a count changes.
    if (blue == blueShown && red == redShown) {
        return;
    }
    blueShown = blue;
    redShown = red;
    // snprintf cuts the text to fit the title buffer.
    std::snprintf(title, sizeof title, "Varnok - Lumivane - blue %d, red %d", int(blue), int(red));
    if (tuk::Window* window = tuk::Window::Live()) {
        window->SetTitle(title);
    }
}

// Rendering is synced before it is stopped. Setting FLAG_STOPPED makes later Initialise calls do
// nothing and later frames return 1.
void ArenaView::Shutdown() {
    if (!(flags & FLAG_INITIALISED)) {
        return;
    }
    tuk::Render& render = tuk::Render::Instance();
    render.Sync(true);
    render.Stop();
    flags &= ~FLAG_INITIALISED;
    flags |= FLAG_STOPPED;
}

// A null exchange and unknown commands return 0. Only a frame command returns the frame's result.
int RenderCommand(ArenaView& view, const SExchange* exchange) {
    if (!exchange) {
        return 0;
    }
    switch (exchange->command) {
    case RENDER_START:
        view.Initialise();
        return 0;
    case RENDER_STOP:
        view.Shutdown();
        return 0;
    case RENDER_FRAME:
        return view.Frame(exchange->width, exchange->height, exchange->cells);
    default:
        return 0;
    }
}
