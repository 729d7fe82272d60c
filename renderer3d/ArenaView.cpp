#include "ArenaView.h"

#include "tuk/Builders.h"
#include "tuk/File.h"
#include "tuk/Render.h"
#include "tuk/Scene.h"
#include "tuk/Shader.h"

#include <algorithm>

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
    batch.materials.assign(count, tuk::Material{});
    for (tuk::Material& material : batch.materials) {
        material.SetTexture(0, &batch.texture);
    }
}

template <class T>
bool Holds(const std::vector<T>& v, const void* p) {
    return !v.empty() && p >= static_cast<const void*>(v.data()) &&
           p < static_cast<const void*>(v.data() + v.size());
}

}  // namespace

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

ArenaView::~ArenaView() {
    if (tuk::Render* render = tuk::Render::Live()) {
        render->Stop();
        render->ClearLists();
    }
    if (Scene* scene = Scene::Live()) {
        std::erase(scene->cameras, &camera);
        std::erase(scene->overlays, font.get());
        std::erase_if(scene->models, [this](const Model* m) {
            return Holds(floor.models, m) || Holds(walls.models, m) || Holds(items.models, m);
        });
    }
}

tuk::Vector3 ArenaView::WorldPoint(int32_t x, int32_t y) const {
    return {float(x - (mapWidth >> 1)), ITEM_HEIGHT, float(y - (mapHeight >> 1))};
}

void ArenaView::Initialise() {
    if (flags & (FLAG_INITIALISED | FLAG_STOPPED)) {
        return;
    }
    Scene& scene = Scene::Instance();

    camera.mode = tuk::CAMERA_FOLLOW;
    camera.eyeSource = nullptr;
    camera.targetSource = nullptr;
    camera.eye = {0, 50, 10};
    camera.target = {0, 0, 0};
    camera.Update();
    scene.cameras.push_back(&camera);

    windowParams = {100, 100, 800, 600, "Varnok - Lumivane", 0, 32, 16, 1};
    tuk::Window::Instance().Create(&windowParams);

    font = std::make_unique<tuk::Font>("Arial", 20, 0);
    scene.overlays.push_back(font.get());

    LoadTexture(floor.texture, FLOOR_TEXTURE);
    GiveMaterials(floor, 1);
    floor.models.clear();
    floor.models.resize(1);
    Model& ground = floor.models[0];
    tuk::BuildQuad(&ground, FLOOR_SIZE, FLOOR_SIZE, &floor.materials[0], tuk::QUAD_HORIZONTAL,
                   WHITE, FLOOR_REPEAT, FLOOR_REPEAT, &tuk::DefaultShader());
    ground.SetShadowed(true);
    scene.models.push_back(&ground);

    flags |= FLAG_INITIALISED;
}

int ArenaView::Frame(int32_t width, int32_t height, const int32_t* cells) {
    if (flags & FLAG_STOPPED) {
        return 1;
    }
    // A record without a map (or with a nonsense size) shows no cells.
    const bool haveMap = cells && width > 0 && height > 0;
    mapWidth = haveMap ? width : 0;
    mapHeight = haveMap ? height : 0;

    if ((flags & FLAG_INITIALISED) && !(flags & FLAG_BUILT)) {
        // Building loads through the device, which is the host's only until the first
        // hand-over: no frame is handed over before the arena is built.
        if (!haveMap) {
            return 1;
        }
        BuildArena(width, height, cells);
    }
    if (flags & FLAG_BUILT) {
        HideItems();
    }
    for (int32_t y = 0; haveMap && y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t cell = uint32_t(cells[int64_t(y) * width + x]);
            for (uint32_t flag : ITEM_FLAGS) {
                if (cell & flag) {
                    ShowItem(flag, x, y);
                }
            }
        }
    }
    return tuk::Window::Instance().Pump();
}

void ArenaView::BuildArena(int32_t width, int32_t height, const int32_t* cells) {
    Scene& scene = Scene::Instance();
    mapWidth = width;
    mapHeight = height;

    const int64_t cellCount = int64_t(width) * height;
    const int64_t wallCount = std::count_if(cells, cells + cellCount,
                                            [](int32_t cell) { return (cell & CELL_WALL) != 0; });

    LoadTexture(walls.texture, WALL_TEXTURE);
    GiveMaterials(walls, 1);
    walls.models.clear();
    walls.models.resize(size_t(wallCount + 2 * int64_t(width) + 2 * int64_t(height)));
    size_t next = 0;
    auto placeBox = [&](int32_t x, int32_t y) {
        Model& box = walls.models[next++];
        tuk::BuildBox(&box, BOX_SIZE, &walls.materials[0], WHITE, 1, 1, &tuk::DefaultShader());
        const tuk::Vector3 p = WorldPoint(x, y);
        box.SetPosition(p.x, p.y, p.z);
        box.SetShadowed(true);
        scene.models.push_back(&box);
    };
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            if (cells[int64_t(y) * width + x] & CELL_WALL) {
                placeBox(x, y);
            }
        }
    }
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

    LoadTexture(items.texture, ITEM_TEXTURE);
    GiveMaterials(items, ITEM_POOL);
    items.models.clear();
    items.models.resize(ITEM_POOL);
    for (int i = 0; i < ITEM_POOL; ++i) {
        Model& sphere = items.models[size_t(i)];
        tuk::BuildSphere(&sphere, SPHERE_RADIUS, SPHERE_SEGMENTS, &items.materials[size_t(i)],
                         WHITE, &tuk::DefaultShader());
        sphere.SetShadowed(true);
        sphere.SetVisible(false);
        scene.models.push_back(&sphere);
    }
    flags |= FLAG_BUILT;
}

void ArenaView::HideItems() {
    itemsUsed = 0;
    for (Model& sphere : items.models) {
        sphere.SetVisible(false);
    }
}

void ArenaView::ShowItem(uint32_t flag, int32_t x, int32_t y) {
    tuk::Vector4 colour;
    float scale = 1;
    if (!(flags & FLAG_BUILT) || itemsUsed >= ITEM_POOL || !ItemLook(flag, &colour, &scale)) {
        return;
    }
    Model& sphere = items.models[size_t(itemsUsed++)];
    sphere.SetVisible(true);
    const tuk::Vector3 p = WorldPoint(x, y);
    sphere.SetPosition(tuk::Vector4{p.x, p.y, p.z, 0});
    sphere.SetScale(scale);
    if (sphere.GroupCount() > 0) {
        if (tuk::Material* material = sphere.Group(0)->GetMaterial()) {
            material->diffuse = colour;
        }
    }
}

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
