/*
 * Turns an OBJ file into an Irrlicht mesh. createMesh() reads and parses the file, then a
 * MeshBuilder loads the material libraries and walks the faces once per material name, merging
 * equal corners into shared vertices and closing a buffer before it overfills. Materials have to
 * be loaded before build(), which looks them up by name. Source positions are gathered along with
 * the vertices, so both lists stay in step.
 */
#include "render/files/CKeMeshLoaderOBJ.h"

#include "core/KeIrrPtr.h"
#include "core/KeIrrlicht.h"
#include "core/KeLog.h"
#include "pack/KeFileSystem.h"
#include "render/files/KeDataFiles.h"
#include "render/files/KeObjFile.h"
#include "render/files/KeReadFile.h"

#include <map>
#include <tuple>

using namespace irr;

namespace
{
// Irrlicht's buffers index with 16 bits: a larger material continues in a
// second buffer.
constexpr size_t kMaxBufferVertices = 65535;

video::SColor colourOf(const std::array<float, 3>& c, float alpha)
{
    return video::SColorf(c[0], c[1], c[2], alpha).toSColor();
}

// A relative name is looked for beside the OBJ file first.
std::string besideTheFile(const std::string& objPath, const std::string& name)
{
    if (name.empty() || name[0] == '/')
        return name;
    const std::string beside = kePathPath(objPath) + name;
    return keFileExist(beside) ? beside : name;
}

// Serves one model, which it holds by reference and which has to outlive it. missingNormals_ and
// bufferSources_ describe the buffer being filled: vertexOf() sets them and finish() uses them up.
class MeshBuilder
{
public:
    MeshBuilder(IrrlichtDevice* device, const std::string& path, const SKeObjModel& model)
        : device_(device), path_(path), model_(model)
    {
    }

    void loadMaterials()
    {
        // A library that cannot be read or parsed only gives a warning; faces whose material is
        // then not found get the default SKeObjMaterial.
        for (const std::string& library : model_.materialLibraries)
        {
            const std::string file = besideTheFile(path_, library);
            const auto bytes = keFileReadAll(file);
            std::vector<SKeObjMaterial> parsed;
            std::string error;
            if (!bytes)
                keLog(KE_LOG_WARN, "OBJ '%s': cannot read material file '%s'", path_.c_str(),
                      file.c_str());
            else if (!keParseMtl(*bytes, parsed, error))
                keLog(KE_LOG_WARN, "OBJ '%s': material file '%s' refused: %s", path_.c_str(),
                      file.c_str(), error.c_str());
            materials_.insert(materials_.end(), parsed.begin(), parsed.end());
        }
    }

    KeIrrPtr<scene::SMesh> build(KeMeshSourceIndices* sources)
    {
        sources_ = sources;
        auto mesh = KeIrrPtr<scene::SMesh>::adopt(new scene::SMesh());
        for (uint32_t material = 0; material < model_.materialNames.size(); ++material)
            addMaterialBuffers(*mesh, material);
        mesh->recalculateBoundingBox();
        return mesh;
    }

private:
    const SKeObjMaterial* findMaterial(const std::string& name) const
    {
        // The first match wins, so of two materials with one name the one from the library listed
        // earlier is used.
        for (const SKeObjMaterial& m : materials_)
            if (m.name == name)
                return &m;
        return nullptr;
    }

    video::SMaterial materialFor(const SKeObjMaterial& m) const
    {
        video::SMaterial out;
        out.AmbientColor = colourOf(m.ambient, m.alpha);
        out.DiffuseColor = colourOf(m.diffuse, m.alpha);
        out.SpecularColor = colourOf(m.specular, m.alpha);
        out.EmissiveColor = colourOf(m.emissive, m.alpha);
        out.Shininess = m.shininess;
        // This type takes its opacity from the vertex colour, which is why addMaterialBuffers()
        // puts the material's alpha there as well.
        if (m.alpha < 1.f)
            out.MaterialType = video::EMT_TRANSPARENT_VERTEX_ALPHA;
        if (!m.diffuseMap.empty())
            out.setTexture(0, keLoadTexture(device_, besideTheFile(path_, m.diffuseMap)));
        if (!m.bumpMap.empty())
            out.setTexture(1, keLoadTexture(device_, besideTheFile(path_, m.bumpMap)));
        return out;
    }

    void addMaterialBuffers(scene::SMesh& mesh, uint32_t material)
    {
        const SKeObjMaterial* found = findMaterial(model_.materialNames[material]);
        const SKeObjMaterial settings = found ? *found : SKeObjMaterial();
        const video::SMaterial base = materialFor(settings);
        const video::SColor vertexColour = colourOf(settings.diffuse, settings.alpha);
        KeIrrPtr<scene::SMeshBuffer> buffer;
        // Maps a position, uv and normal to an index in the current buffer. Corners that share a
        // position but differ in uv or normal become separate vertices.
        std::map<std::tuple<uint32_t, int64_t, int64_t>, u16> known;
        for (const SKeObjFace& face : model_.faces)
        {
            if (face.material != material)
                continue;
            // All corners of the face count as new vertices, although some may be known, so that a
            // face never straddles two buffers: at 65532 vertices a quad would make 65536 and
            // starts a new one. The known vertices are forgotten with it because their indices
            // belong to the old buffer.
            if (!buffer || buffer->getVertexCount() + face.cornerCount > kMaxBufferVertices)
            {
                finish(mesh, buffer);
                buffer = KeIrrPtr<scene::SMeshBuffer>::adopt(new scene::SMeshBuffer());
                buffer->Material = base;
                known.clear();
            }
            std::vector<u16> corners;
            for (uint32_t i = 0; i < face.cornerCount; ++i)
                corners.push_back(
                    vertexOf(*buffer, known, model_.corners[face.firstCorner + i], vertexColour));
            // A fan wound the other way, as the X mirror turns it.
            for (size_t i = 1; i + 1 < corners.size(); ++i)
            {
                // Corners 0 1 2 3 give the triangles 2 1 0 and 3 2 0. A face with fewer than three
                // corners adds none.
                buffer->Indices.push_back(corners[i + 1]);
                buffer->Indices.push_back(corners[i]);
                buffer->Indices.push_back(corners[0]);
            }
        }
        finish(mesh, buffer);
    }

    // Returns the index of the corner's vertex, adding the vertex on first use. The corner's
    // indices have to be in range for the model, as they are used here without a test; a negative
    // uv or normal means the corner has none.
    u16 vertexOf(scene::SMeshBuffer& buffer,
                 std::map<std::tuple<uint32_t, int64_t, int64_t>, u16>& known,
                 const SKeObjCorner& corner, video::SColor colour)
    {
        const auto key = std::make_tuple(corner.position, corner.uv, corner.normal);
        if (const auto it = known.find(key); it != known.end())
            return it->second;
        video::S3DVertex vertex;
        const auto& p = model_.positions[corner.position];
        vertex.Pos.set(-p[0], p[1], p[2]);
        if (corner.uv >= 0)
        {
            const auto& uv = model_.uvs[size_t(corner.uv)];
            vertex.TCoords.set(uv[0], 1.f - uv[1]);
        }
        if (corner.normal >= 0)
        {
            const auto& n = model_.normals[size_t(corner.normal)];
            vertex.Normal.set(-n[0], n[1], n[2]);
        }
        else
            missingNormals_ = true;
        vertex.Color = colour;
        const auto index = u16(buffer.Vertices.size());
        buffer.Vertices.push_back(vertex);
        // Pushed only with a new vertex, so entry i holds the position of vertex i.
        bufferSources_.push_back(corner.position);
        known.emplace(key, index);
        return index;
    }

    // Closes the buffer and adds it to the mesh; with no buffer yet, or one without triangles, it
    // adds nothing. The source list is taken in either case, so the next buffer starts with an
    // empty one.
    void finish(scene::SMesh& mesh, KeIrrPtr<scene::SMeshBuffer>& buffer)
    {
        std::vector<uint32_t> bufferSources = std::move(bufferSources_);
        bufferSources_.clear();
        if (!buffer || buffer->getIndexCount() == 0)
            return;
        // One list per buffer added, in the same order; the caller's vector is appended to, not
        // cleared.
        if (sources_)
            sources_->push_back(std::move(bufferSources));
        // One corner without a normal has the normals of the whole buffer computed from its
        // triangles, replacing those the file gave.
        if (missingNormals_)
            device_->getSceneManager()->getMeshManipulator()->recalculateNormals(buffer.get());
        missingNormals_ = false;
        buffer->recalculateBoundingBox();
        mesh.addMeshBuffer(buffer.get());
        buffer.reset();
    }

    IrrlichtDevice* device_;
    std::string path_;
    const SKeObjModel& model_;
    std::vector<SKeObjMaterial> materials_;
    bool missingNormals_ = false;
    KeMeshSourceIndices* sources_ = nullptr;
    std::vector<uint32_t> bufferSources_;
};
} // namespace

bool CKeMeshLoaderOBJ::isALoadableFileExtension(const io::path& filename) const
{
    const auto extension = keFileExtension(filename);
    return extension && *extension == "obj";
}

scene::IAnimatedMesh* CKeMeshLoaderOBJ::createMesh(io::IReadFile* file)
{
    return createMesh(file, nullptr);
}

scene::IAnimatedMesh* CKeMeshLoaderOBJ::createMesh(io::IReadFile* file,
                                                   KeMeshSourceIndices* sources)
{
    if (!file || !device_)
        return nullptr;
    const std::string path = file->getFileName().c_str();
    std::vector<uint8_t> bytes;
    SKeObjModel model;
    std::string error;
    if (!keReadWholeFile(file, bytes))
        error = "the file cannot be read";
    else
        keParseObj(bytes, model, error);
    if (!error.empty())
    {
        keLog(KE_LOG_ERROR, "Mesh '%s' refused: %s", path.c_str(), error.c_str());
        return nullptr;
    }
    MeshBuilder builder(device_, path, model);
    builder.loadMaterials();
    const KeIrrPtr<scene::SMesh> mesh = builder.build(sources);
    // The animated mesh takes its own reference, so the local pointer may let go at the end; the
    // caller receives the reference the animated mesh was created with.
    auto* animated = new scene::SAnimatedMesh(mesh.get(), scene::EAMT_OBJ);
    animated->recalculateBoundingBox();
    return animated;
}
