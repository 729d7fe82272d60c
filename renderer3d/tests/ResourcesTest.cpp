// Resources: files, textures, vertex formats, shaders and fonts on the recording device.
#include "EngineTest.h"
#include "TempDirectory.h"

#include "tuk/File.h"
#include "tuk/Font.h"
#include "tuk/Shader.h"
#include "tuk/Texture.h"
#include "tuk/Vertex.h"

namespace tuk {
namespace {

using testing::EngineTest;
using testing::TempDirectory;

TEST(File, ReadsWholeFilesAndRefusesWhatIsNotOne) {
    TempDirectory dir;
    dir.Write("empty.bin", "");
    dir.Write("three.bin", "abc");
    dir.Write("sub/x.bin", "x");

    File file;
    ASSERT_TRUE(file.Load("three.bin"));
    // Size reports the bytes read, here the three of "abc". Data points at them directly.
    EXPECT_EQ(file.Size(), 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(file.Data()), 3), "abc");

    // Failures change nothing.
    EXPECT_FALSE(file.Load("missing.bin"));
    EXPECT_FALSE(file.Load("sub"));
    EXPECT_EQ(file.Size(), 3);

    // The wide-name overload loads an empty file as size 0 but with data that is not null. Free
    // then returns true once, and false when nothing is held.
    ASSERT_TRUE(file.Load(L"empty.bin"));
    EXPECT_EQ(file.Size(), 0);
    EXPECT_NE(file.Data(), nullptr);
    EXPECT_TRUE(file.Free());
    EXPECT_FALSE(file.Free());
    EXPECT_EQ(file.Data(), nullptr);

    // The narrow name written is the UTF-8 spelling of the wide name loaded below, so the wide
    // overload must reach the same file.
    dir.Write("\xC3\xA9t\xC3\xA9.bin", "wide");
    ASSERT_TRUE(file.Load(L"\u00E9t\u00E9.bin"));
    EXPECT_EQ(file.Size(), 4);
}

TEST(VertexFormat, StrideSumsTheElementSizes) {
    EXPECT_EQ(DeclarationTypeSize(device::DECLTYPE_FLOAT1), 4);
    // FLOAT4 is four 4-byte floats, 16 bytes. SHORT4N and FLOAT16_4 are four 2-byte values each, 8
    // bytes.
    EXPECT_EQ(DeclarationTypeSize(device::DECLTYPE_FLOAT4), 16);
    EXPECT_EQ(DeclarationTypeSize(device::DECLTYPE_SHORT4N), 8);
    EXPECT_EQ(DeclarationTypeSize(device::DECLTYPE_FLOAT16_4), 8);
    EXPECT_EQ(DeclarationTypeSize(device::DECLTYPE_UNUSED), 0);
    VertexFormat format;
    // The stride is -1 until Create, which then works it out from the elements even with no
    // declaration made.
    EXPECT_EQ(format.Stride(), -1);
    format.Create(VertexElements());   // no device: no declaration, but the stride
    EXPECT_EQ(format.Stride(), 36);
}

class Resources : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        MakeDevice();
    }
};

TEST_F(Resources, TextureFromImageBytesAndItsBinding) {
    TempDirectory dir;
    dir.Write("tiny.tga", testing::TinyTga());
    dir.Write("junk.png", "not an image");

    File file;
    ASSERT_TRUE(file.Load("tiny.tga"));
    Texture texture;
    // LoadAttempted turns true at the first Load and stays true even when loads fail, as junk
    // shows below.
    EXPECT_FALSE(texture.LoadAttempted());
    ASSERT_TRUE(texture.Load(file));
    EXPECT_TRUE(texture.LoadAttempted());
    EXPECT_EQ(texture.Width(), 2u);
    EXPECT_EQ(texture.Height(), 2u);

    // Binding sets linear filters and wrap addressing on that stage, then binds the platform
    // texture there.
    texture.Bind(3);
    device::RecordingDevice& d = Device();
    EXPECT_EQ(d.samplerStates[3][device::SAMP_MINFILTER], device::TEXF_LINEAR);
    EXPECT_EQ(d.samplerStates[3][device::SAMP_MAGFILTER], device::TEXF_LINEAR);
    EXPECT_EQ(d.samplerStates[3][device::SAMP_MIPFILTER], device::TEXF_LINEAR);
    EXPECT_EQ(d.samplerStates[3][device::SAMP_ADDRESSU], device::ADDRESS_WRAP);
    EXPECT_EQ(d.samplerStates[3][device::SAMP_ADDRESSV], device::ADDRESS_WRAP);
    EXPECT_EQ(d.textures[3], texture.PlatformTexture());

    Texture junk;
    File junkFile;
    ASSERT_TRUE(junkFile.Load("junk.png"));
    EXPECT_FALSE(junk.Load(junkFile));
    File missing;
    // A File never loaded also fails, and the texture is left with no platform texture.
    EXPECT_FALSE(junk.Load(missing));
    EXPECT_TRUE(junk.LoadAttempted());
    EXPECT_EQ(junk.PlatformTexture(), nullptr);
}

TEST_F(Resources, DefaultShaderLoadsUntilItsVertexShaderExists) {
    TempDirectory dir;
    Shader& shader = DefaultShader();
    EXPECT_EQ(shader.GetVertexShader().Object(), nullptr);
    // The vertex format is set up even when the shader files are missing, so the stride of 36 is
    // known already.
    EXPECT_EQ(shader.GetVertexFormat().Stride(), 36);
    const size_t tries = Journal().Count("CreateVertexShader");
    DefaultShader();
    // While the vertex shader is missing, every DefaultShader call tries to create it again, one
    // more CreateVertexShader each time.
    EXPECT_EQ(Journal().Count("CreateVertexShader"), tries + 1);

    dir.Write("tuk/shader/default.vso", "vertex program");
    dir.Write("tuk/shader/default.pso", "pixel program");
    DefaultShader();
    EXPECT_NE(shader.GetVertexShader().Object(), nullptr);
    EXPECT_NE(shader.GetPixelShader().Object(), nullptr);
    EXPECT_NE(shader.GetVertexFormat().Declaration(), nullptr);
    const size_t loaded = Journal().Count("CreateVertexShader");
    DefaultShader();
    // Once loaded, further calls create nothing.
    EXPECT_EQ(Journal().Count("CreateVertexShader"), loaded);

    // The pixel file is read before the vertex file; both are created from their bytes.
    const auto& calls = Journal().calls;
    auto vs = std::find_if(calls.rbegin(), calls.rend(),
                           [](const auto& c) { return c.op == "CreateVertexShader"; });
    // The search runs from the end to find the last creation. Its first value, 14, is the byte
    // count of "vertex program".
    EXPECT_EQ(vs->values.at(0), 14);

    shader.Apply();
    EXPECT_EQ(Device().vertexShader, shader.GetVertexShader().Object());
    EXPECT_EQ(Device().pixelShader, shader.GetPixelShader().Object());
    EXPECT_EQ(Device().declaration, shader.GetVertexFormat().Declaration());
}

TEST_F(Resources, MissingShaderFilesApplyNoShader) {
    Shader shader;
    EXPECT_FALSE(LoadShaderPair(shader, "nowhere.vso", "nowhere.pso"));
    // After failed loads, Apply sets both programs to null.
    shader.Apply();
    EXPECT_EQ(Device().vertexShader, nullptr);
    EXPECT_EQ(Device().pixelShader, nullptr);
}

TEST_F(Resources, FontWeightsAndItsCommittedText) {
    struct Case {
        uint32_t style;
        uint32_t weight;
        bool italic;
    } cases[] = {{0, 400, false}, {1, 100, false}, {2, 400, false}, {3, 700, false},
                 {4, 400, true},  {7, 700, true}};
    for (const Case& c : cases) {
        Font font("Arial", 20, c.style);
        EXPECT_EQ(font.Weight(), c.weight) << "style " << c.style;
        EXPECT_EQ(font.Italic(), c.italic) << "style " << c.style;
    }
    // The last call recorded is the creation of the style 7 font, with its height 20 and weight
    // 700 among the values.
    const device::RecordedCall& created = Journal().calls.back();
    EXPECT_EQ(created.op, "CreateFont");
    EXPECT_EQ(created.text, "Arial");
    EXPECT_EQ(created.values, (std::vector<double>{20, 0, 700, 0, 1}));

    Font font("Arial", 20, 0);
    char text[] = "hello";
    font.AddText(text, 10, 20, 0xFF00FF00);
    PassInfo pass{3, 0};
    font.Draw(&pass);
    // Drawing before Commit draws nothing.
    EXPECT_EQ(Journal().Count("DrawText"), 0u);   // not committed yet
    font.Commit();
    // The swap moves the committed text to the half that Draw reads.
    Render::Instance().Sync(false);   // no render thread: only the halves swap
    text[0] = 'j';   // the caller's buffer may change; the committed text does not
    font.Draw(&pass);
    const device::RecordedCall& drawn = Journal().calls.back();
    EXPECT_EQ(drawn.op, "DrawText");
    EXPECT_EQ(drawn.text, "hello");
    EXPECT_EQ(drawn.values, (std::vector<double>{10, 20, 640, 480, 0, 0xFF00FF00}));
}

}  // namespace
}  // namespace tuk
