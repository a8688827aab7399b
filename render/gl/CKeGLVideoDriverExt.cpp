/*
 * Gives the engine the driver features Irrlicht's interface lacks, on top of a running Irrlicht GL
 * driver. Render states are translated to GL values and handed to state_, which the shader
 * materials created here share. Shader tokens become programs through an optional disk cache, and
 * the resulting renderers are kept by material type. Textures live in textures_ beside Irrlicht's
 * own, and locks are handles owned by locks_. Render targets pass through here so that lastTarget_
 * and the level target record what is bound; the copy, read-back and framebuffer lookup code
 * relies on that record.
 */
#include "render/gl/CKeGLVideoDriverExt.h"

#include "core/KeLog.h"
#include "pack/KeFileSystem.h"
#include "render/gl/KeGLProgramRecord.h"
#include "render/gl/KeGLStateTables.h"
#include "shader/CKeShaderCache.h"
#include "shader/KeHlslCompiler.h"
#include "shader/KeShaderFiles.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <string_view>

// The address of this object is the handle callers get; the closure knows how to end the lock on
// whichever texture was locked.
struct SKeTextureLock
{
    std::function<void()> release;
};

namespace
{

irr::u32 bytesPerPixel(irr::video::ECOLOR_FORMAT format)
{
    return irr::video::IImage::getBitsPerPixelFromFormat(format) / 8;
}

// GL keeps an error flag until someone reads it, so an error left by an
// earlier call (Irrlicht's fixed-function lights take a negative range
// without a word) would fail the next operation that judges itself by
// glGetError. Such an operation reads the stale flags first. The loop is
// bounded: without a current context some drivers report an error forever.
void clearStaleGLErrors(const char* operation)
{
    // At most 16 flags are read, each logged under the name of the operation about to start, so an
    // old error can be told from a new one.
    for (int i = 0; i < 16; ++i)
    {
        const GLenum stale = glGetError();
        if (stale == GL_NO_ERROR)
            return;
        keLog(KE_LOG_DEBUG, "KeGL: %s: GL error 0x%04x left by an earlier call", operation,
              static_cast<unsigned>(stale));
    }
}

} // namespace

// The GL context must be current by now, as the render state queries GL in its constructor.
CKeGLVideoDriverExt::CKeGLVideoDriverExt(irr::IrrlichtDevice* device)
    : driver_(device->getVideoDriver()),
      state_(KeIrrPtr<CKeGLRenderState>::adopt(new CKeGLRenderState()))
{
    // Sets the clip origin and the [0, 1] depth range at once, so draws made before the first
    // render target change already use them.
    state_->applyTargetConventions();
}

CKeGLVideoDriverExt::~CKeGLVideoDriverExt()
{
    if (levelFramebuffer_)
        glDeleteFramebuffers(1, &levelFramebuffer_);
    if (copyFramebuffer_)
        glDeleteFramebuffers(1, &copyFramebuffer_);
    // Locks still open are ended here, which writes their pixels back if they were not read-only.
    // The entries themselves go with the map.
    for (auto& [handle, lock] : locks_)
        lock->release();
}

int CKeGLVideoDriverExt::drawSpriteInstances(const float* records, irr::u32 count,
                                             const SKeSpriteDraw& draw)
{
    return sprites_.draw(records, count, draw);
}

// Answers yes for whatever feature is asked; GL is not queried.
bool CKeGLVideoDriverExt::isAvailable(EKeDriverFeature)
{
    return true;
}

void CKeGLVideoDriverExt::enableSeparateAlphaBlend(bool enable)
{
    state_->enableSeparateAlpha(enable);
}

void CKeGLVideoDriverExt::setAlphaSourceBlend(EKeBlendFactor factor)
{
    // A factor without a GL counterpart is ignored and the previous one stays in force.
    if (const auto source = keGLBlendFactor(factor))
        state_->setAlphaSource(*source);
}

void CKeGLVideoDriverExt::setAlphaBlend(irr::video::E_BLEND_OPERATION operation,
                                        EKeBlendFactor source, EKeBlendFactor destination)
{
    // The operation and the factors are judged separately: an operation that cannot be translated
    // does not hold back the factors. The two factors are set only as a pair, so a bad one leaves
    // both as they were.
    if (const auto op = keGLBlendOperation(operation))
        state_->setAlphaOperation(*op);
    const auto src = keGLBlendFactor(source);
    const auto dst = keGLBlendFactor(destination);
    if (src && dst)
        state_->setAlphaFactors(*src, *dst);
}

void CKeGLVideoDriverExt::setBlendFactorColor(irr::video::SColor color)
{
    state_->setBlendColor(color);
}

void CKeGLVideoDriverExt::setDepthBias(float bias, float slopeScale)
{
    state_->setDepthBias(bias, slopeScale);
}

void CKeGLVideoDriverExt::enableStencil(bool enable)
{
    state_->enableStencil(enable);
}

void CKeGLVideoDriverExt::setStencilPassOp(EKeStencilOp op)
{
    // An operation that does not translate leaves the last one in force.
    if (const auto glOp = keGLStencilOp(op))
        state_->setStencilPassOp(*glOp);
}

void CKeGLVideoDriverExt::setStencilFunc(EKeComparison comparison)
{
    // As with the pass operation, a comparison that does not translate changes nothing.
    if (const auto func = keGLComparison(comparison))
        state_->setStencilFunc(*func);
}

// Clears the stencil of whatever framebuffer is bound for drawing and returns false if it has
// none. A framebuffer object is asked about its stencil attachment, the back buffer about its
// stencil bits.
bool CKeGLVideoDriverExt::clearStencil()
{
    GLint bits = 0;
    GLint framebuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    if (framebuffer != 0)
    {
        // Asking the size of an empty attachment is an error.
        const GLuint name = static_cast<GLuint>(framebuffer);
        GLint type = GL_NONE;
        glGetNamedFramebufferAttachmentParameteriv(name, GL_STENCIL_ATTACHMENT,
                                                   GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
        if (type != GL_NONE)
            glGetNamedFramebufferAttachmentParameteriv(
                name, GL_STENCIL_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE, &bits);
    }
    else
        glGetIntegerv(GL_STENCIL_BITS, &bits);
    if (bits == 0)
        return false;
    // The write mask limits clears too; Irrlicht may have left it narrowed.
    GLint mask = 0;
    glGetIntegerv(GL_STENCIL_WRITEMASK, &mask);
    // All bits are opened for the clear and the earlier mask is put back after it, so the state
    // Irrlicht relies on is unchanged.
    glStencilMask(~0u);
    const GLint zero = 0;
    // Takes its value directly, so the clear value set with glClearStencil stays as it was.
    glClearBufferiv(GL_STENCIL, 0, &zero);
    glStencilMask(static_cast<GLuint>(mask));
    return true;
}

void CKeGLVideoDriverExt::setBorderColor(int stage, irr::video::SColor color)
{
    state_->setBorderColor(stage, color);
}

SKeTextureLock* CKeGLVideoDriverExt::lockTextureCube(irr::video::ITexture* texture,
                                                     EKeLockMode mode, int level, int face,
                                                     SKeLockedRect& out)
{
    // The cast also yields null for a null texture and for Irrlicht's own, so those end in the
    // same refusal as a 2D or volume texture.
    auto* cube = dynamic_cast<CKeGLTexture*>(texture);
    if (!cube || cube->kind() != EKeTextureKind::Cube)
    {
        keLog(KE_LOG_ERROR, "CKeGLVideoDriverExt::lockTexture only texture Cube supported");
        return nullptr;
    }
    return lockEngineTexture(cube, mode, level, face, out);
}

// Shared by the cube and 2D locks. It fills out and returns a handle, or logs and returns null
// with out untouched. The face test here is the wide one for cubes; lockFace refuses a face other
// than 0 on a 2D texture.
SKeTextureLock* CKeGLVideoDriverExt::lockEngineTexture(CKeGLTexture* texture, EKeLockMode mode,
                                                       int level, int face, SKeLockedRect& out)
{
    if (level < 0 || static_cast<irr::u32>(level) >= texture->levels() || face < 0 || face > 5)
    {
        keLog(KE_LOG_ERROR, "CKeGLVideoDriverExt::lockTexture Could not get surface level");
        return nullptr;
    }
    const auto mip = static_cast<irr::u32>(level);
    // Null here means, among other things, that the texture is already locked, since each texture
    // holds one lock at a time.
    void* bits = texture->lockFace(static_cast<irr::u32>(face), mode == EKeLockMode::ReadOnly, mip);
    if (!bits)
    {
        keLog(KE_LOG_ERROR, "CKeGLVideoDriverExt::lockTexture Could not lock texture");
        return nullptr;
    }
    const auto size = texture->levelSize(mip);
    // The pitch is that of the locked level: level 2 of a 256 wide A8R8G8B8 texture is 64 pixels,
    // so 64 * 4 = 256 bytes. It has to agree with the tight rows lockFace writes.
    out = {size.Width, size.Height, size.Width * bytesPerPixel(texture->getColorFormat()), bits};
    // The closure copies this pointer and so keeps a reference: the texture outlives its lock even
    // if it is removed in between.
    auto held = KeIrrPtr<CKeGLTexture>::share(texture);
    return addLock([held] { held->unlock(); });
}

// Ownership goes to locks_, and the raw address serves as both key and handle. It stays valid
// until unlockTexture erases the entry, since the map moves only the owning pointer and not the
// object.
SKeTextureLock* CKeGLVideoDriverExt::addLock(std::function<void()> release)
{
    auto lock = std::make_unique<SKeTextureLock>();
    lock->release = std::move(release);
    SKeTextureLock* handle = lock.get();
    locks_.emplace(handle, std::move(lock));
    return handle;
}

SKeTextureLock* CKeGLVideoDriverExt::lockTexture2D(irr::video::ITexture* texture, EKeLockMode mode,
                                                   int level, SKeLockedRect& out)
{
    // A null texture has no kind, so it is refused here as well.
    if (getTextureKind(texture) != EKeTextureKind::Texture2D)
    {
        keLog(KE_LOG_ERROR, "CKeGLVideoDriverExt::lockTexture only texture 2D supported");
        return nullptr;
    }
    // Engine textures take the shared path with face 0; what follows is for Irrlicht's textures,
    // which are locked through their own interface.
    if (auto* own = dynamic_cast<CKeGLTexture*>(texture))
        return lockEngineTexture(own, mode, level, 0, out);
    const auto size = texture->getSize();
    // A negative level is raised to 0 only to make the cast meaningful; the test below still
    // refuses it by looking at level itself.
    const irr::u32 mip = static_cast<irr::u32>(std::max(level, 0));
    if (level < 0 || mip >= static_cast<irr::u32>(getMipLevelCount(texture)))
    {
        keLog(KE_LOG_ERROR, "CKeGLVideoDriverExt::lockTexture Could not get surface level");
        return nullptr;
    }
    void* bits = texture->lock(mode == EKeLockMode::ReadOnly ? irr::video::ETLM_READ_ONLY
                                                             : irr::video::ETLM_READ_WRITE,
                               mip);
    if (!bits)
    {
        keLog(KE_LOG_ERROR, "CKeGLVideoDriverExt::lockTexture Could not lock texture");
        return nullptr;
    }
    // Irrlicht reports the size of level 0 alone, so the level's size is derived: 256 at level 3
    // is 32, and no side falls below 1.
    out.width = std::max(size.Width >> mip, 1u);
    out.height = std::max(size.Height >> mip, 1u);
    out.pitch = out.width * bytesPerPixel(texture->getColorFormat());
    out.bits = bits;
    auto held = KeIrrPtr<irr::video::ITexture>::share(texture);
    return addLock([held] { held->unlock(); });
}

// Returns false for a handle that is null, unknown or already released. The lookup compares
// addresses and never reads through the pointer, so a stale handle is not dereferenced.
bool CKeGLVideoDriverExt::unlockTexture(SKeTextureLock* lock)
{
    const auto it = locks_.find(lock);
    if (it == locks_.end())
        return false;
    // Must run before the erase, which destroys the closure and the texture reference it holds.
    it->second->release();
    locks_.erase(it);
    return true;
}

// Returns 0 for no texture and 1 for one without mipmaps. Irrlicht tells only whether mipmaps
// exist, so for its textures a full chain is assumed and counted: 300x200 gives 9, from 300
// through 150, 75, 37, 18, 9, 4 and 2 to 1.
int CKeGLVideoDriverExt::getMipLevelCount(irr::video::ITexture* texture)
{
    if (!texture)
        return 0;
    if (auto* own = dynamic_cast<CKeGLTexture*>(texture))
        return static_cast<int>(own->levels());
    if (!texture->hasMipMaps())
        return 1;
    const auto size = texture->getSize();
    int levels = 1;
    for (irr::u32 side = std::max(size.Width, size.Height); side > 1; side >>= 1)
        ++levels;
    return levels;
}

// GL has no scene bracket; the bracket is kept so that mismatched calls
// fail as they would on Direct3D.
bool CKeGLVideoDriverExt::beginScene()
{
    if (inScene_)
    {
        keLog(KE_LOG_ERROR, "CKeGLVideoDriverExt::beginScene failed");
        return false;
    }
    inScene_ = true;
    return true;
}

bool CKeGLVideoDriverExt::endScene()
{
    if (!inScene_)
    {
        keLog(KE_LOG_ERROR, "CKeGLVideoDriverExt::endScene failed");
        return false;
    }
    inScene_ = false;
    return true;
}

bool CKeGLVideoDriverExt::compileShader(const SKeHlslSource& source,
                                        std::vector<uint8_t>& outBytecode,
                                        irr::core::stringc* outErrors)
{
    return keCompileShader(source, outBytecode, outErrors);
}

// Asks the driver once and remembers the answer. It also fills renderer_ and version_, which
// loadCachedProgram and storeCachedProgram depend on, so it has to run before either; buildProgram
// sees to that by calling it before it forms a cache path.
bool CKeGLVideoDriverExt::programBinariesOffered()
{
    if (!binariesChecked_)
    {
        binariesChecked_ = true;
        GLint formats = 0;
        glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
        binariesOffered_ = formats > 0;
        const auto text = [](GLenum name)
        {
            // glGetString returns null on an error, and a std::string must not be built from null.
            const auto* value = reinterpret_cast<const char*>(glGetString(name));
            return std::string(value ? value : "");
        };
        renderer_ = text(GL_RENDERER);
        version_ = text(GL_VERSION);
        if (!binariesOffered_)
            keLog(KE_LOG_DEBUG, "KeGL: the driver offers no program binaries");
    }
    return binariesOffered_;
}

// Only stores the settings; they apply from the next buildProgram on. An empty directory turns the
// cache off whatever the flags say.
void CKeGLVideoDriverExt::setProgramCache(const std::string& directory, int flags)
{
    programCacheDirectory_ = directory;
    programCacheFlags_ = flags;
}

// Returns null for a file that is absent, damaged, made by another driver or refused by this one.
// None of these is fatal: buildProgram then translates and links from the tokens.
std::unique_ptr<KeGLProgram> CKeGLVideoDriverExt::loadCachedProgram(const std::string& path)
{
    const auto bytes = keFileReadAll(path);
    if (!bytes)
        return nullptr;
    SKeGLProgramRecord record;
    std::string error;
    if (!keReadGLProgramRecord(*bytes, record, error))
    {
        keLog(KE_LOG_WARN, "KeGL: ignoring cached program '%s': %s", path.c_str(), error.c_str());
        return nullptr;
    }
    // Program binaries are private to a driver build, so both the renderer and the version text
    // must match those of the running context.
    if (record.renderer != renderer_ || record.version != version_)
    {
        keLog(KE_LOG_DEBUG, "KeGL: cached program '%s' is from another driver", path.c_str());
        return nullptr;
    }
    // A stage missing from the record is passed as null. The reflection comes from the record
    // because this path never translates the tokens it would otherwise be taken from.
    auto program = KeGLProgram::fromBinary(record.binaryFormat, record.binary,
                                           record.vertex ? &*record.vertex : nullptr,
                                           record.pixel ? &*record.pixel : nullptr);
    if (!program)
        keLog(KE_LOG_INFO, "KeGL: the driver refused the cached program '%s', linking again",
              path.c_str());
    else
        keLog(KE_LOG_DEBUG, "KeGL: program from the cache '%s'", path.c_str());
    return program;
}

// Writes the linked binary with the driver's identity and the reflection of each stage present.
// Failing to do so costs only a fresh link next time, so the caller is not told.
void CKeGLVideoDriverExt::storeCachedProgram(const std::string& path, const KeGLProgram& program,
                                             const SKeShaderReflection* vertex,
                                             const SKeShaderReflection* pixel)
{
    SKeGLProgramRecord record;
    // Without a binary to keep there is nothing to record, and no file is written.
    if (!program.binary(record.binaryFormat, record.binary))
        return;
    record.renderer = renderer_;
    record.version = version_;
    if (vertex)
        record.vertex = *vertex;
    if (pixel)
        record.pixel = *pixel;
    if (keShaderFileReplace(path, keWriteGLProgramRecord(record)) != EKeFileWrite::Written)
        keLog(KE_LOG_DEBUG, "KeGL: cannot write the cached program '%s'", path.c_str());
}

// Turns tokens into a linked program: first the cache, then translation of each stage to GLSL,
// then the link. An empty span means the stage is absent, and one stage is enough. On failure it
// returns null with the reason in errors; on success errors is left alone.
std::unique_ptr<KeGLProgram>
CKeGLVideoDriverExt::buildProgram(std::span<const uint8_t> vertexTokens,
                                  std::span<const uint8_t> pixelTokens, std::string& errors)
{
    SKeGlslShader vertex;
    SKeGlslShader pixel;
    const bool hasVertex = !vertexTokens.empty();
    const bool hasPixel = !pixelTokens.empty();
    if (!hasVertex && !hasPixel)
    {
        errors = "Could not create vertex shader from tokens.";
        return nullptr;
    }
    // While this stays empty the cache is neither read nor written. The order of the tests
    // matters: the driver is asked about binaries only once a directory and a read or write flag
    // are set.
    std::string cachePath;
    if (!programCacheDirectory_.empty() && (programCacheFlags_ & (CacheRead | CacheWrite)) != 0 &&
        programBinariesOffered())
        cachePath = keJoinDataPath(programCacheDirectory_,
                                   keGLProgramRecordName(vertexTokens, pixelTokens));
    // A hit returns before any translation. With the read flag alone, a miss is linked below but
    // not stored.
    if (!cachePath.empty() && (programCacheFlags_ & CacheRead) != 0)
        if (auto program = loadCachedProgram(cachePath))
            return program;

    std::string detail;
    // The translators write their report into detail, which is appended to the fixed first line of
    // the message.
    if (hasVertex && !keSpirvToGlsl(vertexTokens, EKeShaderStage::Vertex, vertex, detail))
    {
        errors = "Could not get shader constant table from vertex shader tokens.\n" + detail;
        return nullptr;
    }
    if (hasPixel && !keSpirvToGlsl(pixelTokens, EKeShaderStage::Pixel, pixel, detail))
    {
        errors = "Could not get shader constant table from pixel shader tokens.\n" + detail;
        return nullptr;
    }
    auto program =
        KeGLProgram::link(hasVertex ? &vertex : nullptr, hasPixel ? &pixel : nullptr, detail);
    // The message names the vertex stage whenever there is one, even if the pixel stage caused the
    // link to fail; detail tells the real cause.
    if (!program)
        errors = std::string(hasVertex ? "Could not create vertex shader from tokens.\n"
                                       : "Could not create pixel shader  from tokens.\n") +
                 detail;
    else if (!cachePath.empty() && (programCacheFlags_ & CacheWrite) != 0)
        storeCachedProgram(cachePath, *program, hasVertex ? &vertex.reflection : nullptr,
                           hasPixel ? &pixel.reflection : nullptr);
    return program;
}

// Builds a program, wraps it in a material renderer and registers that with Irrlicht. Returns the
// new material type, or -1 after logging the reason if the program cannot be built.
int CKeGLVideoDriverExt::addShaderMaterialFromTokens(
    std::span<const uint8_t> vertexTokens, std::span<const uint8_t> pixelTokens, int baseMaterial,
    irr::video::IShaderConstantSetCallBack* callback, int userData)
{
    std::string errors;
    auto program = buildProgram(vertexTokens, pixelTokens, errors);
    if (!program)
    {
        keLog(KE_LOG_ERROR, "%s", errors.c_str());
        return -1;
    }
    // A negative base type means no base renderer.
    irr::video::IMaterialRenderer* base =
        baseMaterial >= 0 ? driver_->getMaterialRenderer(static_cast<irr::u32>(baseMaterial))
                          : nullptr;
    // The renderer shares state_ with this object, so states set through the extension reach its
    // draws too.
    auto renderer = KeIrrPtr<CKeGLMaterialRenderer>::adopt(
        new CKeGLMaterialRenderer(driver_, state_, base, callback, userData, std::move(program)));
    // The returned index is the material type and also the key under which the renderer is found
    // again for constants and replacement. A negative result is passed on and nothing is kept in
    // renderers_.
    const int type = driver_->addMaterialRenderer(renderer.get());
    if (type >= 0)
        renderers_[type] = renderer;
    return type;
}

// Exchanges the program behind an existing material type, so materials that already use the type
// need no change. The new program is built completely before the old one is touched: if anything
// fails, the material goes on with what it had.
bool CKeGLVideoDriverExt::replaceShaderMaterialTokens(int materialType,
                                                      std::span<const uint8_t> vertexTokens,
                                                      std::span<const uint8_t> pixelTokens,
                                                      irr::core::stringc* outErrors)
{
    CKeGLMaterialRenderer* renderer = getShaderMaterialRenderer(materialType);
    std::string errors;
    std::unique_ptr<KeGLProgram> program;
    if (!renderer)
        errors = "Not a shader material type: " + std::to_string(materialType);
    else
        program = buildProgram(vertexTokens, pixelTokens, errors);
    if (!program)
    {
        // The reason goes either to the caller or to the log, not to both.
        if (outErrors)
            *outErrors = errors.c_str();
        else
            keLog(KE_LOG_ERROR, "%s", errors.c_str());
        return false;
    }
    renderer->replaceProgram(std::move(program));
    return true;
}

// Null means the type was not created by addShaderMaterialFromTokens, as with Irrlicht's built-in
// materials.
CKeGLMaterialRenderer* CKeGLVideoDriverExt::getShaderMaterialRenderer(int materialType) const
{
    const auto it = renderers_.find(materialType);
    return it == renderers_.end() ? nullptr : it->second.get();
}

// Looks a constant up by name in the reflection of the material's current program. An unknown
// material and an unknown name are both logged and return false, and the outputs are then left
// unwritten.
bool CKeGLVideoDriverExt::constantDesc(EKeShaderStage stage, int materialType, const char* name,
                                       int& outRegister, int& outCount)
{
    const CKeGLMaterialRenderer* renderer = getShaderMaterialRenderer(materialType);
    const SKeShaderConstant* c =
        renderer ? renderer->program().reflection(stage).find(name) : nullptr;
    if (!c)
    {
        keLog(KE_LOG_ERROR, "KeGPU: getDXConst: GetConstantDesc failed");
        return false;
    }
    outRegister = c->registerIndex;
    outCount = c->registerCount;
    return true;
}

// Unlike constantDesc, a miss is not logged and outHandle is still written, as -1. The handle is
// the constant's index in the stage's reflection, so it belongs to the program in use at the time
// of the call.
bool CKeGLVideoDriverExt::constantHandle(EKeShaderStage stage, int materialType, const char* name,
                                         int& outHandle)
{
    const CKeGLMaterialRenderer* renderer = getShaderMaterialRenderer(materialType);
    outHandle = renderer ? renderer->program().reflection(stage).indexOf(name) : -1;
    return outHandle >= 0;
}

bool CKeGLVideoDriverExt::getPixelShaderConstantDesc(int materialType, const char* name,
                                                     int& outRegister, int& outCount)
{
    return constantDesc(EKeShaderStage::Pixel, materialType, name, outRegister, outCount);
}

bool CKeGLVideoDriverExt::getVertexShaderConstantDesc(int materialType, const char* name,
                                                      int& outRegister, int& outCount)
{
    return constantDesc(EKeShaderStage::Vertex, materialType, name, outRegister, outCount);
}

bool CKeGLVideoDriverExt::getPixelShaderConstantHandle(int materialType, const char* name,
                                                       int& outHandle)
{
    return constantHandle(EKeShaderStage::Pixel, materialType, name, outHandle);
}

bool CKeGLVideoDriverExt::getVertexShaderConstantHandle(int materialType, const char* name,
                                                        int& outHandle)
{
    return constantHandle(EKeShaderStage::Vertex, materialType, name, outHandle);
}

// Collects the constants of both stages into one text and logs it as a single entry.
void CKeGLVideoDriverExt::printShaderConstants(int materialType)
{
    const CKeGLMaterialRenderer* renderer = getShaderMaterialRenderer(materialType);
    if (!renderer)
    {
        keLog(KE_LOG_ERROR, "KeGL: printDXConstants: GetDesc failed");
        return;
    }
    std::string text;
    const auto list = [&](EKeShaderStage stage, const char* head)
    {
        text += head;
        char line[512];
        for (const auto& c : renderer->program().reflection(stage).constants)
        {
            // The write is bounded by the buffer, so an overlong name is cut off, and its line
            // with it.
            std::snprintf(line, sizeof line, "Name='%s' RegisterIndex=%d RegisterCount=%d\n",
                          c.name.c_str(), c.registerIndex, c.registerCount);
            text += line;
        }
    };
    list(EKeShaderStage::Vertex, "Vertex Shader Constants\n");
    list(EKeShaderStage::Pixel, "Pixel Shader Constants\n");
    keLog(KE_LOG_INFO, "%s", text.c_str());
}

// Reads the current draw target as colours with the top row first. The back buffer comes from GL
// bottom row first, so its rows are swapped in pairs: with 5 rows, 0 with 4 and 1 with 3, while
// row 2 stays. A target of zero size returns false and leaves the outputs alone.
bool CKeGLVideoDriverExt::readPixels(std::vector<irr::video::SColor>& out,
                                     irr::core::dimension2du& outSize)
{
    clearStaleGLErrors("readPixels");
    GLint framebuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    const auto size = currentTargetSize();
    if (size.Width == 0 || size.Height == 0)
        return false;
    GLint previousRead = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
    // glReadPixels takes its data from the read framebuffer, which may differ from the one being
    // drawn to. The earlier binding is put back after the read.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
    if (framebuffer == 0)
        glReadBuffer(GL_BACK);
    // A BGRA pixel is 4 bytes, so this alignment adds no padding between rows.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    out.assign(static_cast<size_t>(size.Width) * size.Height, irr::video::SColor(0));
    // SColor is ARGB in a 32-bit word: BGRA bytes on a little-endian machine.
    glReadPixels(0, 0, static_cast<GLsizei>(size.Width), static_cast<GLsizei>(size.Height), GL_BGRA,
                 GL_UNSIGNED_BYTE, out.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previousRead));
    // Texture targets already hold their top row first.
    if (framebuffer == 0)
        for (irr::u32 y = 0; y < size.Height / 2; ++y)
            std::swap_ranges(out.begin() + y * size.Width, out.begin() + (y + 1) * size.Width,
                             out.begin() + (size.Height - 1 - y) * size.Width);
    outSize = size;
    // The outputs are already filled at this point, so on false their content should not be used.
    return glGetError() == GL_NO_ERROR;
}

// Reads one colour attachment of the bound framebuffer object as four floats per pixel. The back
// buffer is refused, as is an attachment index outside the driver's range. Rows come out in stored
// order, which for texture targets is top row first, so nothing is flipped. Channels the format
// lacks are filled in by GL: 0 for green and blue, 1 for alpha.
bool CKeGLVideoDriverExt::readTargetFloats(int attachment, std::vector<float>& outRgba,
                                           irr::core::dimension2du& outSize)
{
    clearStaleGLErrors("readTargetFloats");
    GLint framebuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    GLint maxAttachments = 0;
    glGetIntegerv(GL_MAX_COLOR_ATTACHMENTS, &maxAttachments);
    const auto size = currentTargetSize();
    if (framebuffer == 0 || attachment < 0 || attachment >= maxAttachments || size.Width == 0)
        return false;
    GLint previousRead = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
    GLint previousBuffer = 0;
    // The read buffer is state of the framebuffer itself, so it is queried after the bind and
    // restored before another framebuffer is bound.
    glGetIntegerv(GL_READ_BUFFER, &previousBuffer);
    glReadBuffer(static_cast<GLenum>(GL_COLOR_ATTACHMENT0 + attachment));
    outRgba.assign(size_t{size.Width} * size.Height * 4, 0.f);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, static_cast<GLsizei>(size.Width), static_cast<GLsizei>(size.Height), GL_RGBA,
                 GL_FLOAT, outRgba.data());
    glReadBuffer(static_cast<GLenum>(previousBuffer));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previousRead));
    outSize = size;
    return glGetError() == GL_NO_ERROR;
}

irr::video::ITexture* CKeGLVideoDriverExt::addTexture(const irr::io::path& name,
                                                      EKeTextureKind kind,
                                                      irr::core::dimension2du size, irr::u32 depth,
                                                      irr::video::ECOLOR_FORMAT format,
                                                      irr::u32 levels)
{
    // Names are shared with Irrlicht: findTexture looks in both places, so a name Irrlicht already
    // uses is refused as well.
    if (name.empty() || findTexture(name))
        return nullptr;
    auto texture = KeIrrPtr<CKeGLTexture>::adopt(
        CKeGLTexture::create(name, kind, size, depth, format, levels));
    if (!texture)
        return nullptr;
    // The map holds the reference and the caller gets a plain pointer, good until removeTexture
    // unless the caller takes a reference of its own.
    textures_[name] = texture;
    return texture.get();
}

irr::video::ITexture*
CKeGLVideoDriverExt::addTextureFromImages(const irr::io::path& name, EKeTextureKind kind,
                                          std::span<irr::video::IImage* const> images)
{
    // A cube needs six images and a 2D texture one. A volume takes any number above zero, one for
    // each slice.
    const size_t wanted = kind == EKeTextureKind::Cube        ? 6
                          : kind == EKeTextureKind::Texture2D ? 1
                                                              : images.size();
    if (images.empty() || images.size() != wanted || !images[0])
        return nullptr;
    const auto size = images[0]->getDimension();
    const auto format = images[0]->getColorFormat();
    // Size and format are taken from the first image, and the others must match it, since the
    // texture has a single storage format and the pixels are laid end to end.
    for (irr::video::IImage* image : images)
        if (!image || image->getDimension() != size || image->getColorFormat() != format)
            return nullptr;
    // The cast holds because addTexture creates nothing but CKeGLTexture. For a cube the image
    // count of 6 passed as depth is reduced to 1 by create(). Only one level is made.
    auto* texture = static_cast<CKeGLTexture*>(
        addTexture(name, kind, size, static_cast<irr::u32>(images.size()), format, 1));
    if (!texture)
        return nullptr;
    // For 64x64 images in A8R8G8B8 this is 64 * 256 = 16384 bytes, so cube face 2 starts at byte
    // 32768 of pixels.
    const size_t imageBytes = size_t{size.Height} * images[0]->getPitch();
    std::vector<uint8_t> pixels;
    for (irr::video::IImage* image : images)
    {
        const auto* data = static_cast<const uint8_t*>(image->lock());
        pixels.insert(pixels.end(), data, data + imageBytes);
        image->unlock();
    }
    // Cube faces are uploaded one by one in image order, +X first. A volume goes up in one call,
    // which is why its slices are gathered into one buffer.
    if (kind == EKeTextureKind::Cube)
        for (irr::u32 face = 0; face < 6; ++face)
            texture->upload(std::span(pixels).subspan(face * imageBytes, imageBytes), 0, face);
    else
        texture->upload(pixels);
    return texture;
}

irr::video::ITexture* CKeGLVideoDriverExt::findTexture(const irr::io::path& name)
{
    // The engine's textures are searched first, then Irrlicht's.
    const auto it = textures_.find(name);
    if (it != textures_.end())
        return it->second.get();
    return driver_->findTexture(name);
}

// Takes the texture out of each record here that could still use it before letting it go. Returns
// false only for null; a texture not found in textures_ is handed to Irrlicht.
bool CKeGLVideoDriverExt::removeTexture(irr::video::ITexture* texture)
{
    // The cache is keyed by address, so an entry left behind could be found by a later texture
    // created at the same place.
    targetNames_.erase(texture);
    if (levelTexture_ && levelTexture_.get() == texture)
    {
        // Drawing moves back to the back buffer before the reference is dropped, so the level
        // framebuffer is not left bound with an image that may be deleted.
        leaveLevelTarget();
        levelTexture_.reset();
    }
    for (auto it = textures_.begin(); it != textures_.end(); ++it)
        if (it->second.get() == texture)
        {
            // The sampler units hold references too; without this the texture would stay alive and
            // go on being bound by apply().
            state_->forgetEngineTexture(it->second.get());
            textures_.erase(it);
            return true;
        }
    if (!texture)
        return false;
    driver_->removeTexture(texture);
    return true;
}

// Null has no kind. A texture that is not the engine's own counts as 2D.
std::optional<EKeTextureKind> CKeGLVideoDriverExt::getTextureKind(irr::video::ITexture* texture)
{
    if (!texture)
        return std::nullopt;
    if (auto* own = dynamic_cast<CKeGLTexture*>(texture))
        return own->kind();
    return EKeTextureKind::Texture2D;
}

bool CKeGLVideoDriverExt::setTexture(int stage, irr::video::ITexture* texture)
{
    auto* own = dynamic_cast<CKeGLTexture*>(texture);
    // Irrlicht's textures are refused, as they are bound through its material layers. A null
    // texture passes and is handed on as null, and a unit holding null is skipped when engine
    // textures are bound.
    if (texture && !own)
        return false;
    return state_->setEngineTexture(stage, own);
}

// Draws that do not go through the engine's materials (Irrlicht's own, 2D)
// get the target's orientation from here; engine materials check it per draw.
bool CKeGLVideoDriverExt::setRenderTarget(irr::video::ITexture* texture, bool clearBackBuffer,
                                          bool clearZBuffer, irr::video::SColor color)
{
    leaveLevelTarget();
    // textureName and targetFramebuffer bind other targets for a moment and return to this one, so
    // it has to be recorded on each change.
    lastTarget_ = KeIrrPtr<irr::video::ITexture>::share(texture);
    lastTargetMultiple_ = false;
    const bool ok = driver_->setRenderTarget(texture, clearBackBuffer, clearZBuffer, color);
    // Comes after the bind, because the clip origin is chosen from the framebuffer that is bound
    // now.
    state_->applyTargetConventions();
    return ok;
}

bool CKeGLVideoDriverExt::setRenderTargets(
    const irr::core::array<irr::video::IRenderTarget>& targets, bool clearBackBuffer,
    bool clearZBuffer, irr::video::SColor color)
{
    leaveLevelTarget();
    // Only the first of several targets is remembered. The flag below tells
    // copyTextureToRenderTarget that more were bound, and it then refuses to copy.
    lastTarget_ =
        KeIrrPtr<irr::video::ITexture>::share(targets.empty() ? nullptr : targets[0].RenderTexture);
    lastTargetMultiple_ = targets.size() > 1;
    const bool ok = driver_->setRenderTarget(targets, clearBackBuffer, clearZBuffer, color);
    state_->applyTargetConventions();
    return ok;
}

// Irrlicht keeps believing the back buffer is bound: it rebinds its own
// framebuffer only when its target changes, so the level target is left
// explicitly before any target of Irrlicht's is set.
bool CKeGLVideoDriverExt::setRenderTargetLevel(irr::video::ITexture* texture, int face, int level,
                                               bool clearBackBuffer, irr::video::SColor color)
{
    // Level must exist in the texture, and face is 0 to 5 for a cube and 0 for a 2D texture.
    // Irrlicht's textures and volumes are refused. These tests come before any binding changes, so
    // a refusal here leaves the target as it was.
    auto* own = dynamic_cast<CKeGLTexture*>(texture);
    if (!own || own->kind() == EKeTextureKind::Volume || level < 0 ||
        static_cast<irr::u32>(level) >= own->levels() ||
        (own->kind() == EKeTextureKind::Cube ? face < 0 || face > 5 : face != 0))
        return false;
    // Sends Irrlicht to the back buffer first, so that its own record of the target is settled,
    // and leaves any earlier level target. It also makes lastTarget_ null, which the rebinding
    // code counts on.
    setRenderTarget(nullptr, false, false, 0);
    clearStaleGLErrors("setRenderTargetLevel");
    if (!levelFramebuffer_)
        glCreateFramebuffers(1, &levelFramebuffer_);
    // One framebuffer object serves all level targets and gets a new attachment each time. A cube
    // face is attached as a layer; without a layer the whole cube level would be attached.
    if (own->kind() == EKeTextureKind::Cube)
        glNamedFramebufferTextureLayer(levelFramebuffer_, GL_COLOR_ATTACHMENT0, own->glName(),
                                       level, face);
    else
        glNamedFramebufferTexture(levelFramebuffer_, GL_COLOR_ATTACHMENT0, own->glName(), level);
    // A format the driver cannot render to ends here, with the back buffer left as the target.
    if (glCheckNamedFramebufferStatus(levelFramebuffer_, GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        return false;
    glBindFramebuffer(GL_FRAMEBUFFER, levelFramebuffer_);
    levelTargetBound_ = true;
    // Holding a reference keeps the attached image alive while it is drawn to.
    levelTexture_ = KeIrrPtr<CKeGLTexture>::share(own);
    levelFace_ = face;
    levelLevel_ = level;
    levelTargetSize_ = own->levelSize(static_cast<irr::u32>(level));
    // Irrlicht does not know this target, so the viewport is set by hand: level 2 of a 256x256
    // texture gives 64x64.
    glViewport(0, 0, static_cast<GLsizei>(levelTargetSize_.Width),
               static_cast<GLsizei>(levelTargetSize_.Height));
    if (clearBackBuffer)
    {
        GLfloat c[4] = {color.getRed() / 255.f, color.getGreen() / 255.f, color.getBlue() / 255.f,
                        color.getAlpha() / 255.f};
        glClearBufferfv(GL_COLOR, 0, c);
    }
    state_->applyTargetConventions();
    return glGetError() == GL_NO_ERROR;
}

// Returns to the back buffer with a viewport of the screen's size. If another framebuffer has been
// bound in the meantime, only the flag is cleared and that binding is left alone. levelTexture_
// keeps its reference until it is replaced or reset.
void CKeGLVideoDriverExt::leaveLevelTarget()
{
    if (!levelTargetBound_)
        return;
    levelTargetBound_ = false;
    GLint bound = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    if (static_cast<GLuint>(bound) != levelFramebuffer_)
        return;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    const auto screen = driver_->getScreenSize();
    glViewport(0, 0, static_cast<GLsizei>(screen.Width), static_cast<GLsizei>(screen.Height));
}

irr::core::dimension2du CKeGLVideoDriverExt::currentTargetSize() const
{
    // Irrlicht's answer does not cover the level target, so its size is kept separately.
    return levelTargetBound_ ? levelTargetSize_ : driver_->getCurrentRenderTargetSize();
}

// Finds the GL name behind a texture, or returns 0. Engine textures know theirs. Irrlicht does not
// give its names out, so a render target is bound for a moment and the framebuffer is asked what
// is attached; other Irrlicht textures give 0. The answer is cached in targetNames_.
GLuint CKeGLVideoDriverExt::textureName(irr::video::ITexture* texture)
{
    if (auto* own = dynamic_cast<CKeGLTexture*>(texture))
        return own->glName();
    if (!texture || !texture->isRenderTarget())
        return 0;
    // A name is trusted again only while it still names a texture of that size.
    const auto size = texture->getSize();
    const auto matches = [&](GLuint name)
    {
        GLint width = 0;
        GLint height = 0;
        // Tested first, because asking the size of a name that is no texture would raise a GL
        // error.
        if (!glIsTexture(name))
            return false;
        glGetTextureLevelParameteriv(name, 0, GL_TEXTURE_WIDTH, &width);
        glGetTextureLevelParameteriv(name, 0, GL_TEXTURE_HEIGHT, &height);
        return static_cast<irr::u32>(width) == size.Width &&
               static_cast<irr::u32>(height) == size.Height;
    };
    if (const auto it = targetNames_.find(texture); it != targetNames_.end() && matches(it->second))
        return it->second;
    // With a level target bound this is null, since setRenderTargetLevel went through
    // setRenderTarget(nullptr). Irrlicht then returns to the back buffer and the level framebuffer
    // is bound over it again below.
    irr::video::ITexture* previous = lastTarget_.get();
    const bool wasLevel = levelTargetBound_;
    driver_->setRenderTarget(texture, false, false, 0);
    GLint name = 0;
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
    driver_->setRenderTarget(previous, false, false, 0);
    if (wasLevel)
        glBindFramebuffer(GL_FRAMEBUFFER, levelFramebuffer_);
    // Each bind above may have changed the kind of framebuffer, so the clip origin is checked once
    // the final one is in place.
    state_->applyTargetConventions();
    // The attached image is accepted only if it is a texture of the expected size. Zero means
    // nothing was attached.
    if (name <= 0 || !matches(static_cast<GLuint>(name)))
        return 0;
    targetNames_[texture] = static_cast<GLuint>(name);
    return static_cast<GLuint>(name);
}

// Copies level 0 between two different 2D textures of equal size and format, the engine's or
// Irrlicht's render targets. Other Irrlicht textures fail because textureName gives 0 for them.
bool CKeGLVideoDriverExt::copyTextureImage(irr::video::ITexture* source,
                                           irr::video::ITexture* target)
{
    if (!source || !target || source->getSize() != target->getSize() ||
        source->getColorFormat() != target->getColorFormat())
        return false;
    for (irr::video::ITexture* texture : {source, target})
        if (const auto kind = getTextureKind(texture); kind != EKeTextureKind::Texture2D)
            return false;
    const GLuint from = textureName(source);
    const GLuint to = textureName(target);
    if (!from || !to)
        return false;
    // Placed after the name lookups, which make GL calls of their own, so that copyTexels judges
    // its own errors only.
    clearStaleGLErrors("copyTextureImage");
    return copyTexels(from, -1, to, GL_TEXTURE_2D, 0, 0, source->getSize());
}

// glCopyImageSubData moves texels as stored, but only between internal
// formats of one class, and an Irrlicht render target keeps the unsized
// GL_RGBA it was made with, which drivers need not pair with the sized
// GL_RGBA8 of the engine's textures. Such a pair goes through a read
// framebuffer instead: still no draw, and the rows stay in stored order.
bool CKeGLVideoDriverExt::copyTexels(GLuint from, int fromFace, GLuint to, GLenum toKind, int level,
                                     int face, irr::core::dimension2du size)
{
    // The source is read at level 0. A negative fromFace means a 2D source, any other value is the
    // cube face to read; face is 0 for a 2D destination.
    const auto width = static_cast<GLsizei>(size.Width);
    const auto height = static_cast<GLsizei>(size.Height);
    GLint fromFormat = 0;
    GLint toFormat = 0;
    glGetTextureLevelParameteriv(from, 0, GL_TEXTURE_INTERNAL_FORMAT, &fromFormat);
    glGetTextureLevelParameteriv(to, level, GL_TEXTURE_INTERNAL_FORMAT, &toFormat);
    // Equal internal formats certainly belong to one class, so the direct copy is allowed. Cube
    // faces are addressed through the z coordinate.
    if (fromFormat == toFormat)
    {
        glCopyImageSubData(from, fromFace < 0 ? GL_TEXTURE_2D : GL_TEXTURE_CUBE_MAP, 0, 0, 0,
                           fromFace < 0 ? 0 : fromFace, to, toKind, level, 0, 0, face, width,
                           height, 1);
        return glGetError() == GL_NO_ERROR;
    }
    if (!copyFramebuffer_)
        glCreateFramebuffers(1, &copyFramebuffer_);
    if (fromFace < 0)
        glNamedFramebufferTexture(copyFramebuffer_, GL_COLOR_ATTACHMENT0, from, 0);
    else
        glNamedFramebufferTextureLayer(copyFramebuffer_, GL_COLOR_ATTACHMENT0, from, 0, fromFace);
    glNamedFramebufferReadBuffer(copyFramebuffer_, GL_COLOR_ATTACHMENT0);
    // The source must be usable as a framebuffer image. If it is not, nothing is copied and false
    // is returned after the detach below.
    bool ok = glCheckNamedFramebufferStatus(copyFramebuffer_, GL_READ_FRAMEBUFFER) ==
              GL_FRAMEBUFFER_COMPLETE;
    if (ok)
    {
        GLint previous = 0;
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, copyFramebuffer_);
        // The destination is addressed by name, so only the read framebuffer binding changes, and
        // it is put back right after.
        if (toKind == GL_TEXTURE_CUBE_MAP)
            glCopyTextureSubImage3D(to, level, 0, 0, face, 0, 0, width, height);
        else
            glCopyTextureSubImage2D(to, level, 0, 0, 0, 0, width, height);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
        ok = glGetError() == GL_NO_ERROR;
    }
    // The source may be deleted before the next copy: nothing stays attached.
    glNamedFramebufferTexture(copyFramebuffer_, GL_COLOR_ATTACHMENT0, 0, 0);
    return ok;
}

bool CKeGLVideoDriverExt::setTextureFiltering(irr::video::ITexture* texture, bool bilinear)
{
    // Irrlicht's textures take their filtering from its materials, so they are refused here.
    auto* own = dynamic_cast<CKeGLTexture*>(texture);
    if (!own)
        return false;
    own->setFiltering(bilinear);
    return true;
}

// Fills one level of an engine texture from level 0 of a source exactly that size: a 64x64 source
// fits level 2 of a 256x256 target. The source is 2D, or a cube if the target is one too, and then
// the same face is read and written.
bool CKeGLVideoDriverExt::copyTextureToLevel(irr::video::ITexture* source,
                                             irr::video::ITexture* target, int face, int level)
{
    auto* own = dynamic_cast<CKeGLTexture*>(target);
    const auto sourceKind = getTextureKind(source);
    const bool fromCube = sourceKind == EKeTextureKind::Cube;
    // The level is checked against levels() before levelSize is asked for it. Volumes are refused
    // on both sides, and so is copying a texture onto itself.
    if (!source || !own || source == target || own->kind() == EKeTextureKind::Volume ||
        (sourceKind != EKeTextureKind::Texture2D &&
         !(fromCube && own->kind() == EKeTextureKind::Cube)) ||
        level < 0 || static_cast<irr::u32>(level) >= own->levels() ||
        (own->kind() == EKeTextureKind::Cube ? face < 0 || face > 5 : face != 0) ||
        source->getColorFormat() != target->getColorFormat() ||
        source->getSize() != own->levelSize(static_cast<irr::u32>(level)))
        return false;
    const GLuint from = textureName(source);
    if (!from)
        return false;
    clearStaleGLErrors("copyTextureToLevel");
    const bool cube = own->kind() == EKeTextureKind::Cube;
    // For a 2D source the face argument is -1, which tells copyTexels that there is no layer to
    // select.
    return copyTexels(from, fromCube ? face : -1, own->glName(),
                      cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, level, cube ? face : 0,
                      source->getSize());
}

// The framebuffer Irrlicht binds for one of its render targets, found by
// binding it; the render target set through this extension is bound again.
GLuint CKeGLVideoDriverExt::targetFramebuffer(irr::video::ITexture* target)
{
    // Follows the same steps as textureName: bind the target, ask GL, go back to the previous
    // target, then put the level framebuffer on top if it was in use.
    irr::video::ITexture* previous = lastTarget_.get();
    const bool wasLevel = levelTargetBound_;
    driver_->setRenderTarget(target, false, false, 0);
    GLint framebuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    driver_->setRenderTarget(previous, false, false, 0);
    if (wasLevel)
        glBindFramebuffer(GL_FRAMEBUFFER, levelFramebuffer_);
    state_->applyTargetConventions();
    // Zero is the back buffer, which here means the target could not be bound.
    return framebuffer > 0 ? static_cast<GLuint>(framebuffer) : 0;
}

// Makes an Irrlicht render target draw into one level or face of an engine texture by changing
// what its framebuffer has attached. Irrlicht goes on using the target as before. A null texture
// ends this and attaches the target's own image again; face and level are then ignored.
bool CKeGLVideoDriverExt::redirectRenderTarget(irr::video::ITexture* target,
                                               irr::video::ITexture* texture, int face, int level)
{
    if (!target || !target->isRenderTarget() || dynamic_cast<CKeGLTexture*>(target))
        return false;
    // Its own image, remembered before the framebuffer shows another.
    const GLuint own = textureName(target);
    // The framebuffer is looked up only if the target's own name is known, since without that name
    // the redirection could not be undone.
    const GLuint framebuffer = own ? targetFramebuffer(target) : 0;
    if (!framebuffer)
        return false;
    clearStaleGLErrors("redirectRenderTarget");
    if (!texture)
    {
        // The name comes from targetNames_, filled before the first redirection, so it is still
        // the target's own image although the framebuffer currently shows another.
        glNamedFramebufferTexture(framebuffer, GL_COLOR_ATTACHMENT0, own, 0);
        return glGetError() == GL_NO_ERROR;
    }
    auto* image = dynamic_cast<CKeGLTexture*>(texture);
    // Size and format must equal the target's, because Irrlicht continues to work with the size it
    // knows.
    if (!image || image->kind() == EKeTextureKind::Volume || level < 0 ||
        static_cast<irr::u32>(level) >= image->levels() ||
        (image->kind() == EKeTextureKind::Cube ? face < 0 || face > 5 : face != 0) ||
        image->getColorFormat() != target->getColorFormat() ||
        image->levelSize(static_cast<irr::u32>(level)) != target->getSize())
        return false;
    if (image->kind() == EKeTextureKind::Cube)
        glNamedFramebufferTextureLayer(framebuffer, GL_COLOR_ATTACHMENT0, image->glName(), level,
                                       face);
    else
        glNamedFramebufferTexture(framebuffer, GL_COLOR_ATTACHMENT0, image->glName(), level);
    // If the driver rejects the new attachment, the target gets its own image back and stays
    // usable.
    if (glCheckNamedFramebufferStatus(framebuffer, GL_DRAW_FRAMEBUFFER) !=
            GL_FRAMEBUFFER_COMPLETE ||
        glGetError() != GL_NO_ERROR)
    {
        glNamedFramebufferTexture(framebuffer, GL_COLOR_ATTACHMENT0, own, 0);
        return false;
    }
    return true;
}

// Works for engine textures only. If either one is the recorded level target, that target is left
// even when exchangeImage then refuses, for example because the sizes differ or a texture is
// locked.
bool CKeGLVideoDriverExt::exchangeTextureImages(irr::video::ITexture* a, irr::video::ITexture* b)
{
    auto* first = dynamic_cast<CKeGLTexture*>(a);
    auto* second = dynamic_cast<CKeGLTexture*>(b);
    if (!first || !second)
        return false;
    // The level target holds a GL image, not the texture: it is left first.
    if (levelTexture_ && (levelTexture_.get() == first || levelTexture_.get() == second))
    {
        leaveLevelTarget();
        levelTexture_.reset();
    }
    return first->exchangeImage(*second);
}

// Copies a 2D texture of equal size and format into the image currently drawn to, without a draw
// call. The back buffer and a set of several targets are refused.
bool CKeGLVideoDriverExt::copyTextureToRenderTarget(irr::video::ITexture* source)
{
    // Only what this extension bound, and only while it is still bound:
    // Irrlicht may have been given another target directly since.
    GLint framebuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    // The flag alone is not enough: the framebuffer must really be the level one, as another may
    // have been bound since.
    const bool level = levelTargetBound_ && static_cast<GLuint>(framebuffer) == levelFramebuffer_;
    irr::video::ITexture* target = level ? levelTexture_.get() : lastTarget_.get();
    if (!source || !target || source == target || framebuffer == 0 ||
        (!level && lastTargetMultiple_) || getTextureKind(source) != EKeTextureKind::Texture2D ||
        source->getColorFormat() != target->getColorFormat() ||
        source->getSize() != currentTargetSize())
        return false;
    // An engine source with more than one level is refused.
    if (auto* own = dynamic_cast<CKeGLTexture*>(source); own && own->levels() > 1)
        return false;
    const GLuint from = textureName(source);
    const GLuint to = textureName(target);
    if (!from || !to)
        return false;
    if (!level)
    {
        // Checks that the bound framebuffer really shows the recorded target. A target redirected
        // to another image, or one set on Irrlicht directly, has a different name attached and is
        // refused.
        GLint attached = 0;
        glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &attached);
        if (static_cast<GLuint>(attached) != to)
            return false;
    }
    clearStaleGLErrors("copyTextureToRenderTarget");
    // A level target is written at its recorded level and, for a cube, its recorded face. Any
    // other target is a 2D image written at level 0.
    const bool cube = level && levelTexture_->kind() == EKeTextureKind::Cube;
    return copyTexels(from, -1, to, cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D,
                      level ? levelLevel_ : 0, cube ? levelFace_ : 0, source->getSize());
}
