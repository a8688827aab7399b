/*
 * Flattens a mesh to bytes and builds a new mesh from such bytes, so that a mesh can pass between
 * processes. keEncodeMesh() writes a magic number and a buffer count, then for each buffer its
 * type, counts, vertices, indices, material values and texture names. Decoder reads the same
 * fields in the same order and checks types, sizes and indices before using them; a change to one
 * side needs the same change on the other. The first failure sets the error text and ends the
 * decoding with null.
 */
#include "render/files/KeMeshTransfer.h"

#include "core/KeByteReader.h"
#include "core/KeIrrlicht.h"
#include "render/files/KeDataFiles.h"

#include <cstring>

using namespace irr;

namespace
{
constexpr uint32_t kMagic = 0x4853454b; // "KESH"
constexpr uint32_t kMaxBuffers = 1u << 16;
constexpr uint32_t kMaxNameLength = 4096;

void put(std::vector<uint8_t>& out, const void* data, size_t size)
{
    const size_t at = out.size();
    out.resize(at + size);
    // memcpy must not be given a null pointer even for zero bytes, and an empty array may have
    // one.
    if (size)
        std::memcpy(out.data() + at, data, size);
}

// Copies the object as it lies in memory, so T has to be plain data. Numbers go out in the
// machine's byte order while Decoder reads them as little-endian, so the two agree on
// little-endian machines.
template <class T> void putValue(std::vector<uint8_t>& out, const T& value)
{
    put(out, &value, sizeof value);
}

void putName(std::vector<uint8_t>& out, const video::ITexture* texture)
{
    // No texture is written as length 0, which readMaterial() turns back into null. The characters
    // follow without a terminator.
    const std::string name = texture ? texture->getName().getPath().c_str() : "";
    putValue(out, static_cast<uint32_t>(name.size()));
    put(out, name.data(), name.size());
}

size_t vertexSize(video::E_VERTEX_TYPE type)
{
    switch (type)
    {
    case video::EVT_STANDARD:
        return sizeof(video::S3DVertex);
    case video::EVT_2TCOORDS:
        return sizeof(video::S3DVertex2TCoords);
    case video::EVT_TANGENTS:
        return sizeof(video::S3DVertexTangents);
    }
    // Zero stands for a type not handled here: the encoder skips such buffers and the decoder
    // refuses them.
    return 0;
}

// What of a material a mesh loader sets, as plain values.
struct SMaterialValues
{
    // The struct is copied whole in both directions, so both sides need the same layout. Seven
    // four-byte fields and four flags make 32 bytes without padding.
    uint32_t type;
    float typeParam;
    uint32_t ambient, diffuse, specular, emissive;
    float shininess;
    uint8_t lighting, backfaceCulling, gouraud, zwrite;
};

void putMaterial(std::vector<uint8_t>& out, const video::SMaterial& m)
{
    SMaterialValues v{};
    v.type = static_cast<uint32_t>(m.MaterialType);
    v.typeParam = m.MaterialTypeParam;
    v.ambient = m.AmbientColor.color;
    v.diffuse = m.DiffuseColor.color;
    v.specular = m.SpecularColor.color;
    v.emissive = m.EmissiveColor.color;
    v.shininess = m.Shininess;
    v.lighting = m.Lighting;
    v.backfaceCulling = m.BackfaceCulling;
    v.gouraud = m.GouraudShading;
    v.zwrite = m.ZWriteEnable;
    putValue(out, v);
    for (u32 layer = 0; layer < video::MATERIAL_MAX_TEXTURES; ++layer)
        putName(out, m.TextureLayer[layer].Texture);
}

template <class Buffer> scene::IMeshBuffer* newBuffer()
{
    return new Buffer();
}

class Decoder
{
public:
    Decoder(std::span<const uint8_t> bytes, IrrlichtDevice* device, std::string& error)
        : in_(bytes), device_(device), error_(error)
    {
    }

    KeIrrPtr<scene::IAnimatedMesh> mesh()
    {
        uint32_t magic = 0, count = 0;
        // The count is tested before any buffer is built. Zero is refused, which is also what a
        // mesh without a usable buffer encodes to.
        if (!in_.readLE(magic) || magic != kMagic || !in_.readLE(count) || count == 0 ||
            count > kMaxBuffers)
            return fail("not a mesh, or no buffers");
        const auto mesh = KeIrrPtr<scene::SMesh>::adopt(new scene::SMesh());
        for (uint32_t i = 0; i < count; ++i)
        {
            // On failure readBuffer() or readMaterial() has already set the error text, so it is
            // not overwritten here.
            KeIrrPtr<scene::IMeshBuffer> buffer = readBuffer();
            if (!buffer)
                return {};
            mesh->addMeshBuffer(buffer.get());
        }
        if (!in_.atEnd())
            return fail("bytes after the last buffer");
        mesh->recalculateBoundingBox();
        const auto animated = KeIrrPtr<scene::SAnimatedMesh>::adopt(new scene::SAnimatedMesh());
        animated->addMesh(mesh.get());
        animated->recalculateBoundingBox();
        return KeIrrPtr<scene::IAnimatedMesh>::share(animated.get());
    }

private:
    KeIrrPtr<scene::IAnimatedMesh> fail(const char* why)
    {
        error_ = why;
        return {};
    }

    KeIrrPtr<scene::IMeshBuffer> readBuffer()
    {
        uint32_t type = 0, vertices = 0, indices = 0;
        if (!in_.readLE(type) || !in_.readLE(vertices) || !in_.readLE(indices))
            return failBuffer("a cut buffer header");
        const auto vertexType = static_cast<video::E_VERTEX_TYPE>(type);
        const size_t size = type <= video::EVT_TANGENTS ? vertexSize(vertexType) : 0;
        if (size == 0)
            return failBuffer("an unknown vertex type");
        // 16-bit indices, as Irrlicht's mesh buffers hold them.
        if (vertices > 65536 || indices % 3 != 0)
            return failBuffer("more vertices than a buffer holds, or a partial triangle");
        // Both ranges have to lie within the data before anything is allocated for them, so a
        // header with large counts and few bytes ends here. Three indices, for example, need 6
        // bytes.
        const auto vertexBytes = in_.bytes(size_t(vertices) * size);
        const auto indexBytes = in_.bytes(size_t(indices) * sizeof(u16));
        if (!vertexBytes || !indexBytes)
            return failBuffer("a buffer larger than the data");
        KeIrrPtr<scene::IMeshBuffer> buffer = KeIrrPtr<scene::IMeshBuffer>::adopt(
            vertexType == video::EVT_STANDARD   ? newBuffer<scene::SMeshBuffer>()
            : vertexType == video::EVT_2TCOORDS ? newBuffer<scene::SMeshBufferLightMap>()
                                                : newBuffer<scene::SMeshBufferTangents>());
        std::vector<u16> index(indices);
        if (indices)
            std::memcpy(index.data(), indexBytes->data(), indexBytes->size());
        // Each index has to name a vertex of this buffer: with 4 vertices, 3 passes and 4 is
        // refused. A buffer without vertices can therefore have no indices.
        for (u16 i : index)
            if (i >= vertices)
                return failBuffer("an index past the vertices");
        // append() shifts indices by the number of vertices already held; the buffer is new, so
        // they stay as sent.
        buffer->append(vertexBytes->data(), vertices, index.data(), indices);
        if (!readMaterial(buffer->getMaterial()))
            return {};
        buffer->recalculateBoundingBox();
        return buffer;
    }

    KeIrrPtr<scene::IMeshBuffer> failBuffer(const char* why)
    {
        error_ = why;
        return {};
    }

    bool readMaterial(video::SMaterial& m)
    {
        SMaterialValues v{};
        if (!in_.read(&v, sizeof v))
            return failMaterial("a cut material");
        if (v.type > video::EMT_ONETEXTURE_BLEND)
            return failMaterial("an unknown material type");
        m.MaterialType = static_cast<video::E_MATERIAL_TYPE>(v.type);
        m.MaterialTypeParam = v.typeParam;
        m.AmbientColor = video::SColor(v.ambient);
        m.DiffuseColor = video::SColor(v.diffuse);
        m.SpecularColor = video::SColor(v.specular);
        m.EmissiveColor = video::SColor(v.emissive);
        m.Shininess = v.shininess;
        // Any nonzero byte counts as true. The flags travel as bytes because copying arbitrary
        // data into a bool could give it a value a bool must not have.
        m.Lighting = v.lighting != 0;
        m.BackfaceCulling = v.backfaceCulling != 0;
        m.GouraudShading = v.gouraud != 0;
        m.ZWriteEnable = v.zwrite != 0;
        for (u32 layer = 0; layer < video::MATERIAL_MAX_TEXTURES; ++layer)
        {
            uint32_t length = 0;
            // The length is bounded before the characters are taken: 4096 passes, 4097 does not.
            if (!in_.readLE(length) || length > kMaxNameLength)
                return failMaterial("a texture name longer than a path");
            const auto name = in_.bytes(length);
            if (!name)
                return failMaterial("a cut texture name");
            const std::string path(name->begin(), name->end());
            // Only the name travels, so the texture is loaded here, on the decoding side. If that
            // fails the layer stays null and the mesh is still accepted.
            m.TextureLayer[layer].Texture = path.empty() ? nullptr : keLoadTexture(device_, path);
        }
        return true;
    }

    bool failMaterial(const char* why)
    {
        error_ = why;
        return false;
    }

    KeByteReader in_;
    IrrlichtDevice* device_;
    std::string& error_;
};
} // namespace

std::vector<uint8_t> keEncodeMesh(const scene::IMesh& mesh)
{
    std::vector<uint8_t> out;
    putValue(out, kMagic);
    // Buffers Irrlicht could not hold in 16-bit indices are left out.
    std::vector<const scene::IMeshBuffer*> buffers;
    for (u32 i = 0; i < mesh.getMeshBufferCount(); ++i)
        if (const scene::IMeshBuffer* b = mesh.getMeshBuffer(i);
            b && b->getIndexType() == video::EIT_16BIT && vertexSize(b->getVertexType()) != 0)
            buffers.push_back(b);
    // Written after the filter, since the decoder reads exactly this many buffers; the mesh's own
    // count may be higher.
    putValue(out, static_cast<uint32_t>(buffers.size()));
    for (const scene::IMeshBuffer* b : buffers)
    {
        putValue(out, static_cast<uint32_t>(b->getVertexType()));
        putValue(out, static_cast<uint32_t>(b->getVertexCount()));
        putValue(out, static_cast<uint32_t>(b->getIndexCount()));
        put(out, b->getVertices(), size_t(b->getVertexCount()) * vertexSize(b->getVertexType()));
        put(out, b->getIndices(), size_t(b->getIndexCount()) * sizeof(u16));
        putMaterial(out, b->getMaterial());
    }
    return out;
}

// outError is written only on failure, when the result is null.
KeIrrPtr<scene::IAnimatedMesh> keDecodeMesh(std::span<const uint8_t> bytes, IrrlichtDevice* device,
                                            std::string& outError)
{
    return Decoder(bytes, device, outError).mesh();
}
