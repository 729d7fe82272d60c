#include "tuk/Shader.h"

#include "tuk/File.h"
#include "tuk/Render.h"
#include "tuk/Vertex.h"

namespace tuk {

int32_t DeclarationTypeSize(uint8_t type) {
    static const int32_t sizes[] = {4, 8, 12, 16, 4, 4, 4, 8, 4, 4, 8, 4, 8, 4, 4, 4, 8};
    return type < sizeof(sizes) / sizeof(sizes[0]) ? sizes[type] : 0;
}

bool VertexFormat::Create(const device::VertexElement* elements) {
    if (!elements) {
        return false;
    }
    int32_t total = 0;
    for (const device::VertexElement* e = elements; e->stream != 0xFF; ++e) {
        total += DeclarationTypeSize(e->type);
    }
    stride = total;
    device::Device* device = Render::Instance().Device();
    declaration = device ? device->CreateVertexDeclaration(elements) : nullptr;
    return declaration != nullptr;
}

bool VertexShader::Set(std::unique_ptr<device::VertexShader> shader) {
    object = std::move(shader);
    return object != nullptr;
}

bool VertexShader::Load(File& file) {
    device::Device* device = Render::Instance().Device();
    object = device ? device->CreateVertexShader(file.Data(), uint32_t(file.Size())) : nullptr;
    return object != nullptr;
}

bool PixelShader::Set(std::unique_ptr<device::PixelShader> shader) {
    object = std::move(shader);
    return object != nullptr;
}

bool PixelShader::Load(File& file) {
    device::Device* device = Render::Instance().Device();
    object = device ? device->CreatePixelShader(file.Data(), uint32_t(file.Size())) : nullptr;
    return object != nullptr;
}

bool Shader::Create(std::unique_ptr<device::VertexShader> vsObject,
                    std::unique_ptr<device::PixelShader> psObject,
                    const device::VertexElement* elements) {
    const bool formatMade = format.Create(elements);
    const bool vsMade = vertexShader.Set(std::move(vsObject));
    const bool psMade = pixelShader.Set(std::move(psObject));
    return formatMade && vsMade && psMade;
}

bool Shader::Load(File& vsFile, File& psFile, const device::VertexElement* elements) {
    const bool formatMade = format.Create(elements);
    const bool vsMade = vertexShader.Load(vsFile);
    const bool psMade = pixelShader.Load(psFile);
    return formatMade && vsMade && psMade;
}

void Shader::Apply() {
    device::Device* device = Render::Instance().Device();
    if (!device) {
        return;
    }
    device->SetVertexDeclaration(format.Declaration());
    device->SetVertexShader(vertexShader.Object());
    device->SetPixelShader(pixelShader.Object());
}

bool LoadShaderPair(Shader& shader, const char* vsoPath, const char* psoPath) {
    File ps;
    File vs;
    ps.Load(psoPath);
    vs.Load(vsoPath);
    const bool loaded = shader.Load(vs, ps, VertexElements());
    vs.Free();
    ps.Free();
    return loaded;
}

namespace {

Shader& DefaultShaderObject() {
    static Shader shader;
    return shader;
}

}  // namespace

Shader& DefaultShader() {
    Shader& shader = DefaultShaderObject();
    if (!shader.GetVertexShader().Object()) {
        LoadShaderPair(shader, "tuk/shader/default.vso", "tuk/shader/default.pso");
    }
    return shader;
}

Shader& ShadowShader() {
    static Shader shader;
    return shader;
}

Shader& SceneShader() {
    static Shader shader;
    return shader;
}

void PrepareShaders() {
    DefaultShaderObject();
    ShadowShader();
    SceneShader();
}

}  // namespace tuk
