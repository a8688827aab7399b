// Wavefront OBJ meshes through the engine's own bounds-checked reader
// instead of Irrlicht's, which trusts the indices and lengths a file gives.
// The mesh comes out as Irrlicht's OBJ loader builds it (X mirrored, V
// flipped, faces wound the other way, one buffer per material, vertex colours
// from the diffuse colour), so scenes look the same.
#pragma once

#include <cstdint>
#include <irrlicht/IMeshLoader.h>
#include <irrlicht/IrrlichtDevice.h>
#include <vector>

// Per mesh buffer, per vertex: the file's position (its "v" line, from 0) the
// vertex was made from. Point caches and morph maps address these points, of
// which the mesh may hold several split copies.
using KeMeshSourceIndices = std::vector<std::vector<uint32_t>>;

class CKeMeshLoaderOBJ final : public irr::scene::IMeshLoader
{
public:
    // Textures and material files load through the device's engine layers.
    explicit CKeMeshLoaderOBJ(irr::IrrlichtDevice* device) : device_(device) {}

    bool isALoadableFileExtension(const irr::io::path& filename) const override;
    // Null after an error naming the file.
    irr::scene::IAnimatedMesh* createMesh(irr::io::IReadFile* file) override;
    // The same, with the source position of every vertex.
    irr::scene::IAnimatedMesh* createMesh(irr::io::IReadFile* file, KeMeshSourceIndices* sources);

private:
    irr::IrrlichtDevice* device_;
};
