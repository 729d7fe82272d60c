// The frame: pass lists built by BuildFrame, the draw order of DrawFrame, the state cache,
// the shader registers and the shadow targets, drawn on the test's own thread.
#include "EngineTest.h"

#include "tuk/Builders.h"
#include "tuk/Camera.h"
#include "tuk/DrawSteps.h"
#include "tuk/Font.h"
#include "tuk/Light.h"
#include "tuk/Material.h"
#include "tuk/Model.h"
#include "tuk/Shader.h"
#include "tuk/Texture.h"
#include "tuk/Vertex.h"

#include <cmath>
#include <numbers>

namespace tuk {
namespace {

using device::RecordedDraw;
using device::Register;
using testing::EngineTest;

// A shader with its own (fake) programs, so draws show which shader was in force.
void MakeShader(Shader& shader) {
    // The device comes from Render, so this only works after MakeDevice has run, which is why
    // SetUp calls MakeDevice before the three MakeShader calls.
    device::Device* d = Render::Instance().Device();
    shader.Create(d->CreateVertexShader("v", 1), d->CreatePixelShader("p", 1), VertexElements());
}

// Compares the four registers from first onwards with the rows of m, one row per register and
// without transposing. For example, first = 4 checks c4 against m.m[0] and c7 against m.m[3], to
// within 1e-4.
void ExpectRows(const RecordedDraw& draw, uint32_t first, const Matrix& m, const char* what) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(draw.vertexConstants[first + r][c], m.m[r][c], 1e-4f)
                << what << " row " << r << " column " << c;
        }
    }
}

// Checks the four components of one register against x, y, z, w in that order, to within 1e-5.
void ExpectRegister(const Register& actual, const Vector4& expected, const char* what) {
    EXPECT_NEAR(actual[0], expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual[1], expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual[2], expected.z, 1e-5f) << what;
    EXPECT_NEAR(actual[3], expected.w, 1e-5f) << what;
}

class Passes : public EngineTest {
protected:
    // The device must exist before the shaders ask it for programs. The camera is updated and
    // given its aspect here, so its host-side view and projection are ready for the tests to
    // compare with.
    void SetUp() override {
        EngineTest::SetUp();
        MakeDevice();
        MakeShader(meshShader);
        MakeShader(ShadowShader());
        MakeShader(SceneShader());
        camera.mode = CAMERA_FOLLOW;
        camera.eye = {0, 50, 10};
        camera.Update();
        camera.SetAspect(4.0f / 3.0f);
        // Stage 0 of the shared material holds the one texture, so every box built with it binds
        // the same texture on stage 0.
        material.SetTexture(0, &texture);
        Scene::Instance().cameras.push_back(&camera);
    }

    Model& AddBox(bool shadowed, Material* m = nullptr) {
        // The models live in a deque, so emplace_back leaves the references already returned to
        // tests valid.
        models.emplace_back();
        Model& model = models.back();
        BuildBox(&model, 1, m ? m : &material, 0xFFFFFFFF, 1, 1, &meshShader);
        model.SetShadowed(shadowed);
        // Once registered, the box is listed by the next BuildFrame. It goes into pass 1 if
        // shadowed, or pass 3 if not.
        Scene::Instance().models.push_back(&model);
        return model;
    }

    // One frame: built and handed over on the host side, drawn here.
    void Frame() {
        Scene::Instance().BuildFrame();
        // DrawFrame draws whatever lists the last BuildFrame handed over. Calling it alone redraws
        // the previous frame.
        Render::Instance().DrawFrame();
    }

    // The draws of one frame whose vertex buffer belongs to model.
    std::vector<RecordedDraw> DrawsOf(const Model& model, size_t fromDraw = 0) {
        std::vector<RecordedDraw> found;
        // Models are told apart only by the vertex buffer of group 0, mesh 0, stream 0, so each
        // box in a test must have its own buffer.
        const device::VertexBuffer* vb = model.Group(0)->MeshAt(0)->VertexBuffer(0);
        // The journal keeps draws from every frame. A test that wants one frame passes the draw
        // count taken before it as fromDraw.
        for (size_t i = fromDraw; i < Journal().draws.size(); ++i) {
            if (Journal().draws[i].stream == vb) {
                found.push_back(Journal().draws[i]);
            }
        }
        return found;
    }

    Shader meshShader;
    Camera camera;
    Texture texture;
    Material material;
    std::deque<Model> models;
};

TEST_F(Passes, BuildFrameFillsTheFourListsAndHandsThemOver) {
    Model& shadowed = AddBox(true);
    Model& flat = AddBox(false);
    Font font("Arial", 20, 0);
    Scene::Instance().overlays.push_back(&font);
    // The position is set before BuildFrame so that the render-side value below can only come from
    // the commit.
    shadowed.SetPosition(1, 2, 3);

    Scene::Instance().BuildFrame();
    Render& render = Render::Instance();
    using List = std::vector<DrawProc*>;
    EXPECT_EQ(render.RenderList(0),
              (List{&DrawClearAll::Instance(), &DrawBegin::Instance(),
                    &DrawInitShader::Instance(), &DrawLight::Instance(), &camera}));
    EXPECT_EQ(render.RenderList(1), (List{&shadowed}));
    EXPECT_EQ(render.RenderList(2), (List{&DrawClearZBuffer::Instance()}));
    EXPECT_EQ(render.RenderList(3), (List{&flat, &font, &DrawEnd::Instance()}));
    // The hand-over leaves the host with empty lists to fill for the next frame.
    for (int pass = 0; pass < PASS_COUNT; ++pass) {
        EXPECT_TRUE(render.HostList(pass).empty()) << "pass " << pass;
    }
    // Every entry was committed: the render half has what the host wrote.
    EXPECT_FLOAT_EQ(shadowed.Position(RENDER_SIDE).z, 3);
    // The host half flips on each hand-over: 1 after the first BuildFrame, 0 after the second.
    EXPECT_EQ(render.HostHalf(), 1);

    // The next frame empties the lists just drawn and hands over the new ones.
    Scene::Instance().BuildFrame();
    EXPECT_EQ(render.RenderList(1), (List{&shadowed}));
    // Pass 1 after the second build is a fresh list with the same one entry, not the old list with
    // the model appended again.
    EXPECT_EQ(render.HostHalf(), 0);
}

TEST_F(Passes, EveryCameraListsEveryModel) {
    Camera second;
    Scene::Instance().cameras.push_back(&second);
    Model& a = AddBox(true);
    Model& b = AddBox(true);
    Scene::Instance().BuildFrame();
    using List = std::vector<DrawProc*>;
    // Pass 1 holds every model once per camera, in camera order. With two cameras and two boxes
    // that gives a, b, a, b.
    EXPECT_EQ(Render::Instance().RenderList(1), (List{&a, &b, &a, &b}));
    // Each camera is appended to pass 0 in the order of Scene's cameras, so the second one comes
    // last.
    EXPECT_EQ(Render::Instance().RenderList(0).back(), &second);
}

TEST_F(Passes, DrawFrameRunsThePassesInOrder) {
    Model& shadowed = AddBox(true);
    Model& flat = AddBox(false);
    Font font("Arial", 20, 0);
    font.AddText("score", 1, 2, 0xFFFFFFFF);
    Scene::Instance().overlays.push_back(&font);
    // Counting from here leaves out the calls that SetUp and the resource creation made.
    const size_t from = Journal().calls.size();
    Frame();

    // Only these operations are compared; state sets and constant uploads between them are
    // filtered out.
    const std::vector<std::string> keep = {"Clear", "BeginScene", "SetRenderTarget",
                                           "SetDepthStencilSurface", "DrawIndexedPrimitive",
                                           "DrawText", "EndScene", "Present"};
    EXPECT_EQ(OpsSince(from, keep),
              (std::vector<std::string>{"Clear", "BeginScene",
                                        // pass 1, phase 0: into the shadow map
                                        "SetRenderTarget", "SetDepthStencilSurface", "Clear",
                                        "DrawIndexedPrimitive",
                                        // back to the screen, phase 1
                                        "SetDepthStencilSurface", "SetRenderTarget",
                                        "DrawIndexedPrimitive",
                                        // pass 2, pass 3
                                        "Clear", "DrawIndexedPrimitive", "DrawText",
                                        "EndScene", "Present"}));
    const auto& calls = Journal().calls;
    std::vector<const device::RecordedCall*> clears;
    for (size_t i = from; i < calls.size(); ++i) {
        if (calls[i].op == "Clear") {
            clears.push_back(&calls[i]);
        }
    }
    // There are three clears: the whole screen at the start, the shadow map's depth in pass 1, and
    // the screen depth in pass 2.
    ASSERT_EQ(clears.size(), 3u);
    EXPECT_EQ(clears[0]->values,
              (std::vector<double>{device::CLEAR_TARGET | device::CLEAR_ZBUFFER, 0xFF87CEFA, 1, 0}));
    EXPECT_EQ(clears[1]->values, (std::vector<double>{device::CLEAR_ZBUFFER, 0, 1, 0}));
    // The shadow phase draws depth only, into the shadow map's depth.
    EXPECT_EQ(clears[1]->objects.at(0), nullptr);
    // In the shadow phase no colour target is bound, and the depth written is level 0 of the
    // shadow map.
    EXPECT_EQ(clears[1]->objects.at(1), Render::Instance().ShadowMap()->SurfaceLevel(0));
    EXPECT_EQ(clears[2]->values, (std::vector<double>{device::CLEAR_ZBUFFER, 0, 1, 0}));
    // The pass 2 clear goes back to the back buffer, after the shadow phase restored it.
    EXPECT_EQ(clears[2]->objects.at(0), &Device().backBuffer);

    // The shadowed model twice (shadow map, then screen), the other once, after the depth
    // clear, with its own shader.
    const auto shadowedDraws = DrawsOf(shadowed);
    ASSERT_EQ(shadowedDraws.size(), 2u);
    // Draw 0 is the shadow phase, with no colour target and the shadow depth bound. Draw 1 is the
    // screen, with the shadow map bound on stage 1.
    EXPECT_EQ(shadowedDraws[0].renderTarget, nullptr);
    EXPECT_EQ(shadowedDraws[0].depthStencil, Render::Instance().ShadowDepth());
    EXPECT_EQ(shadowedDraws[0].vertexShader, ShadowShader().GetVertexShader().Object());
    EXPECT_EQ(shadowedDraws[1].renderTarget, &Device().backBuffer);
    EXPECT_EQ(shadowedDraws[1].depthStencil, &Device().depthBuffer);
    EXPECT_EQ(shadowedDraws[1].vertexShader, SceneShader().GetVertexShader().Object());
    EXPECT_EQ(shadowedDraws[1].textures[1], Render::Instance().ShadowMap());
    // Sampled with the hardware comparison, linear, nothing shadowed beyond its border.
    EXPECT_EQ(Device().samplerStates[1][device::SAMP_COMPARE], 1u);
    EXPECT_EQ(Device().samplerStates[1][device::SAMP_MAGFILTER], device::TEXF_LINEAR);
    EXPECT_EQ(Device().samplerStates[1][device::SAMP_ADDRESSU], device::ADDRESS_BORDER);
    const auto flatDraws = DrawsOf(flat);
    ASSERT_EQ(flatDraws.size(), 1u);
    // The unshadowed box keeps its own mesh shader for both programs; neither the shadow shader
    // nor the scene shader replaces it.
    EXPECT_EQ(flatDraws[0].vertexShader, meshShader.GetVertexShader().Object());
    EXPECT_EQ(flatDraws[0].pixelShader, meshShader.GetPixelShader().Object());
    EXPECT_TRUE(Journal().misuse.empty()) << Journal().misuse.front();
}

TEST_F(Passes, AFrameWithNoModelsClearsToTheSkyAndPresents) {
    const size_t from = Journal().calls.size();
    Frame();
    EXPECT_EQ(OpsSince(from, {"Clear", "BeginScene", "EndScene", "Present"}),
              (std::vector<std::string>{"Clear", "BeginScene", "Clear", "Clear", "EndScene",
                                        "Present"}));
    // The call at from is the first clear of the frame; its second value is the clear colour.
    EXPECT_EQ(Journal().calls[from].values.at(1), 0xFF87CEFA);
    EXPECT_TRUE(Journal().draws.empty());
}

TEST_F(Passes, DrawBeginSetsTheFrameStates) {
    Frame();
    // These are the states left after the frame, so they would also show any later pass that
    // changed one of them.
    const auto& states = Device().renderStates;
    using namespace device;
    EXPECT_EQ(states[RS_ZENABLE], 1u);
    EXPECT_EQ(states[RS_ZFUNC], CMP_LESSEQUAL);
    EXPECT_EQ(states[RS_ZWRITEENABLE], 1u);
    EXPECT_EQ(states[RS_ALPHATESTENABLE], 0u);
    EXPECT_EQ(states[RS_ALPHAREF], 0u);
    EXPECT_EQ(states[RS_ALPHAFUNC], CMP_GREATER);
    EXPECT_EQ(states[RS_ALPHABLENDENABLE], 1u);
    EXPECT_EQ(states[RS_BLENDOP], BLENDOP_ADD);
    EXPECT_EQ(states[RS_SRCBLEND], BLEND_SRCALPHA);
    EXPECT_EQ(states[RS_DESTBLEND], BLEND_ONE);
    EXPECT_EQ(states[RS_CLIPPING], 1u);
    EXPECT_EQ(states[RS_LIGHTING], 0u);
}

TEST_F(Passes, StateChangesAreSkippedWhileMaterialTextureAndShaderStay) {
    Model& a = AddBox(true);
    AddBox(true);
    Model& c = AddBox(true);
    // Two frames are run to show that the cache is forgotten at each frame start, not kept from
    // the frame before.
    for (int frame = 0; frame < 2; ++frame) {
        const size_t from = Journal().calls.size();
        Frame();
        size_t cullSets = 0;
        size_t stage0Textures = 0;
        size_t vertexShaders = 0;
        for (size_t i = from; i < Journal().calls.size(); ++i) {
            const auto& call = Journal().calls[i];
            // Each matching call adds 1 to the count. The cull-mode state is checked by its first
            // value, the state number.
            cullSets += call.op == "SetRenderState" && call.values[0] == double(device::RS_CULLMODE);
            stage0Textures += call.op == "SetTexture" && call.values[0] == 0;
            vertexShaders += call.op == "SetVertexShader";
        }
        // Once per frame (the cache is forgotten at DrawBegin), not once per model; the
        // shader changes once per phase.
        EXPECT_EQ(cullSets, 1u) << "frame " << frame;
        EXPECT_EQ(stage0Textures, 1u) << "frame " << frame;
        // The vertex shader changes twice: to the shadow shader in phase 0 and to the scene shader
        // in phase 1.
        EXPECT_EQ(vertexShaders, 2u) << "frame " << frame;
        // DrawsOf counts from the first draw, so the totals grow by two per frame: 2 after frame 0
        // and 4 after frame 1.
        EXPECT_EQ(DrawsOf(a).size(), 2u * (frame + 1));
        EXPECT_EQ(DrawsOf(c).size(), 2u * (frame + 1));
    }
    // A second material is applied when it comes.
    Material other;
    other.cullMode = device::CULL_CW;
    other.SetTexture(0, &texture);
    // The new box is listed after the three others. The materials then alternate material, other
    // in phase 0 and again in phase 1, and each switch misses the cache.
    AddBox(true, &other);
    const size_t from = Journal().calls.size();
    Frame();
    size_t cullSets = 0;
    for (size_t i = from; i < Journal().calls.size(); ++i) {
        const auto& call = Journal().calls[i];
        cullSets += call.op == "SetRenderState" && call.values[0] == double(device::RS_CULLMODE);
    }
    EXPECT_EQ(cullSets, 4u);   // material, other, in each phase
}

TEST_F(Passes, RegistersHoldTheMapOfTheShaders) {
    Model& model = AddBox(true);
    model.SetPosition(2, 0.5f, -3);
    model.SetScale(2);
    material.diffuse = {0.25f, 0.5f, 0.75f, 1};
    texture.uOffset = 0.1f;
    texture.vOffset = 0.2f;
    texture.uScale = 3;
    texture.vScale = 4;
    Frame();

    const auto draws = DrawsOf(model);
    ASSERT_EQ(draws.size(), 2u);
    Matrix world = Matrix::Identity();
    // The scale of 2 goes on the diagonal and the translation in row 3, so points are row vectors
    // multiplied on the left.
    world.m[0][0] = world.m[1][1] = world.m[2][2] = 2;
    world.m[3][0] = 2;
    world.m[3][1] = 0.5f;
    world.m[3][2] = -3;
    const Matrix& view = camera.View(HOST_SIDE);
    const Matrix& projection = camera.Projection(HOST_SIDE);
    Light light;
    const PassInfo shadowPhase{1, 0};
    // PassInfo{1, 0} is pass 1, phase 0, the shadow phase in which the light works out its view
    // and projection.
    light.Draw(&shadowPhase);   // computes the light's matrices
    const Matrix lightView = light.view;
    const Matrix lightProjection = light.projection;
    // The target is the position plus the direction (0, -1, -0.5): 15 - 1 = 14 and 10 - 0.5 = 9.5.
    EXPECT_EQ(lightView, device::LookAtLH({0, 15, 10}, {0, 14, 9.5f}, {0, 1, 0}));
    EXPECT_EQ(lightProjection,
              device::PerspectiveFovLH(std::numbers::pi_v<float> / 2, 1, 0.01f, 100));

    // Phase 0 from the light, phase 1 from the camera.
    const Matrix lightWv = device::Multiply(world, lightView);
    // In the shadow phase the light's view and projection take the place of the camera's in the
    // same registers.
    ExpectRows(draws[0], 4, lightWv, "c4-c7 light");
    ExpectRows(draws[0], 0, device::Multiply(lightWv, lightProjection), "c0-c3 light");
    const Matrix wv = device::Multiply(world, view);
    ExpectRows(draws[1], 4, wv, "c4-c7");
    ExpectRows(draws[1], 0, device::Multiply(wv, projection), "c0-c3");

    Matrix inverseView;
    // The assert stops the test if the view cannot be inverted, before c8-c11 are compared against
    // an undefined matrix.
    ASSERT_TRUE(device::Inverse(&inverseView, nullptr, view));
    // c8-c11 take a point from camera view space back to world space, then into the light's clip
    // space.
    ExpectRows(draws[1], 8,
               device::Multiply(device::Multiply(inverseView, lightView), lightProjection),
               "c8-c11");
    const Register& c12 = draws[1].vertexConstants[12];
    // c12 packs the texture's u and v offsets, then its u and v scales.
    ExpectRegister(c12, {0.1f, 0.2f, 3, 4}, "c12");

    const auto& ps = draws[1].pixelConstants;
    ExpectRegister(ps[20], {0.25f, 0.5f, 0.75f, 1}, "c20");
    // The light position has w = 1, so the view's translation applies. The direction below has w =
    // 0, so it is only rotated.
    ExpectRegister(ps[21], device::Vec4Transform({0, 15, 10, 1}, view), "c21");
    const Vector4 direction = device::Vec4Transform({0, -1, -0.5f, 0}, view);
    ExpectRegister(ps[22], direction, "c22");
    // The direction is not normalised: (0, -1, -0.5) has length sqrt(1 + 0.25). The view's
    // rotation keeps that length.
    EXPECT_NEAR(std::sqrt(ps[22][0] * ps[22][0] + ps[22][1] * ps[22][1] + ps[22][2] * ps[22][2]),
                std::sqrt(1.25f), 1e-5f);
    ExpectRegister(ps[23], {1, 1, 1, 1}, "c23");
    ExpectRegister(ps[24], {0.5f, 0.5f, 0.5f, 1}, "c24");
    ExpectRegister(ps[25], {std::cos(std::numbers::pi_v<float> / 4), 0, 0, 0}, "c25");
    EXPECT_TRUE(Journal().misuse.empty()) << Journal().misuse.front();
}

TEST_F(Passes, HiddenAndCulledModelsDrawNothing) {
    Model& hidden = AddBox(true);
    Model& flatHidden = AddBox(false);
    Model& away = AddBox(true);
    hidden.SetVisible(false);
    flatHidden.SetVisible(false);
    away.SetPosition(0, -500, 0);   // behind the camera's near plane
    Frame();
    EXPECT_TRUE(DrawsOf(hidden).empty());
    EXPECT_TRUE(DrawsOf(flatHidden).empty());
    EXPECT_TRUE(DrawsOf(away).empty());

    // Visibility reaches the render thread only at the hand-over.
    hidden.SetVisible(true);
    Render::Instance().DrawFrame();
    // The lists drawn here are still those handed over with the model hidden, so the new
    // visibility is not seen yet.
    EXPECT_TRUE(DrawsOf(hidden).empty());
    Frame();
    // After a real frame the model is drawn twice, shadow and screen; the earlier frames added
    // none of its draws.
    EXPECT_EQ(DrawsOf(hidden).size(), 2u);
}

TEST_F(Passes, TheDrawnDiffuseIsTheOneHandedOver) {
    Model& model = AddBox(false);
    material.diffuse = {1, 0, 0, 1};
    Frame();
    material.diffuse = {0, 1, 0, 1};   // written after the hand-over: not for this frame
    // Only draws after this mark count, so the first frame's own draw is left out.
    const size_t from = Journal().draws.size();
    Render::Instance().DrawFrame();
    const auto draws = DrawsOf(model, from);
    ASSERT_EQ(draws.size(), 1u);
    ExpectRegister(draws[0].pixelConstants[20], {1, 0, 0, 1}, "c20");
}

// A caster that counts its draws into the shadow map; static while its version is not 0.
struct CountingCaster : DrawProc {
    // Only draws in pass 1, phase 0 count, so each frame adds at most one per listing.
    void Draw(const PassInfo* pass) override { shadowDraws += pass->pass == 1 && pass->phase == 0; }
    // The version is copied at the hand-over, so a change on the host reaches StaticShadowVersion
    // only with the next frame.
    void Commit() override { drawnVersion = version; }
    uint64_t StaticShadowVersion() const override { return drawnVersion; }
    uint64_t version = 0;
    uint64_t drawnVersion = 0;
    int shadowDraws = 0;
};

TEST_F(Passes, StaticCastersAreDrawnIntoTheShadowMapOnlyWhenTheyChange) {
    CountingCaster still;
    CountingCaster moving;
    still.version = 7;
    // moving keeps version 0, so it is drawn into the shadow map every frame, as checked below.
    Scene::Instance().batches = {&still, &moving};
    struct Step {
        const char* what;
        uint64_t version;
        bool listed;
        bool deviceCopies;
        int stillDrawn;   // into the shadow map this frame
        bool copiedIn;    // the kept depth copied into the map
    };
    // The first frame and every rebuild draw still; unchanged frames copy the kept depth in
    // instead. A frame after still was left out, or any frame when the device cannot copy, draws
    // it with no copy.
    const Step steps[] = {
        {"first frame", 7, true, true, 1, false},
        {"unchanged", 7, true, true, 0, true},
        {"unchanged again", 7, true, true, 0, true},
        {"rebuilt", 8, true, true, 1, false},
        {"after the rebuild", 8, true, true, 0, true},
        {"left out of the scene", 8, false, true, 0, false},
        {"back in the scene", 8, true, true, 1, false},
        {"a device that cannot copy", 8, true, false, 1, false},
        {"still cannot", 8, true, false, 1, false},
        {"copies again", 8, true, true, 1, false},
        {"kept again", 8, true, true, 0, true},
    };
    for (const Step& step : steps) {
        still.version = step.version;
        Scene::Instance().batches = step.listed ? std::vector<DrawProc*>{&still, &moving}
                                                : std::vector<DrawProc*>{&moving};
        Device().copies = step.deviceCopies;
        const int stillBefore = still.shadowDraws;
        const int movingBefore = moving.shadowDraws;
        const size_t from = Journal().calls.size();
        Frame();
        EXPECT_EQ(still.shadowDraws - stillBefore, step.stillDrawn) << step.what;
        EXPECT_EQ(moving.shadowDraws - movingBefore, 1) << step.what;
        bool copiedIn = false;
        for (size_t i = from; i < Journal().calls.size(); ++i) {
            const device::RecordedCall& call = Journal().calls[i];
            // A copy counts only when the device can copy and its destination, the second object,
            // is the shadow map.
            copiedIn = copiedIn || (call.op == "CopyTexture" && Device().copies &&
                                    call.objects.at(1) == Render::Instance().ShadowMap());
        }
        EXPECT_EQ(copiedIn, step.copiedIn) << step.what;
    }
    // Both casters live on this test's stack, so the scene singleton must not keep pointers to
    // them.
    Scene::Instance().batches.clear();
}

}  // namespace
}  // namespace tuk
