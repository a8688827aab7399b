// Morph meshes: the ".kmorph" reader, blending by weights, morph-target
// files, and the object commands on morph meshes.
#include "deform/CKeMorphMapLoader.h"
#include "deform/CKeMorphMeshSceneNode.h"
#include "deform/KeDeformNodes.h"
#include "deform/KeKmorph.h"
#include "render/CKeSceneNodeExt.h"
#include "tests/deform/KeDeformTestFiles.h"
#include "tests/scene/KeSceneTestContext.h"

#include <gtest/gtest.h>

using namespace irr;

namespace
{
// One morph as the tests describe it. points lists the source points it moves; positions and
// normals hold three floats for each of them, in the same order, and are displacements rather than
// final values. kmorph writes the arrays as they are, without checking that their lengths agree.
struct MorphSpec
{
    std::string name;
    std::vector<uint32_t> points;
    std::vector<float> positions;
    std::vector<float> normals;
};

// Appends one IFF chunk: the four letters of the id, the size of the body, then the body. Chunks
// nest by building the inner one into a vector and passing that as the body of the outer one.
void putChunk(std::vector<uint8_t>& out, const char* id, const std::vector<uint8_t>& body)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(id[i]));
    KeKmddFileBuilder::put32(out, uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    // IFF chunks start at even offsets. The pad byte is not part of the size: the name "Up" with
    // its NUL is stored with size 3 and followed by one zero.
    if (body.size() % 2 != 0)
        out.push_back(0);
}

// Builds the bytes of a morph map from the inside out. The FORM body is the id KMOR, the number of
// morphs, the largest point count a morph may have, and one VMOR chunk for each morph with its
// NAME and MMAP. The default maximum of 100 lies above what the tests use, so only a test that
// lowers it meets that limit.
std::vector<uint8_t> kmorph(const std::vector<MorphSpec>& morphs, uint32_t maxPoints = 100)
{
    std::vector<uint8_t> form = {'K', 'M', 'O', 'R'};
    KeKmddFileBuilder::put32(form, uint32_t(morphs.size()));
    KeKmddFileBuilder::put32(form, maxPoints);
    for (const MorphSpec& m : morphs)
    {
        std::vector<uint8_t> name(m.name.begin(), m.name.end());
        // The name is stored with its NUL, which the reader insists on.
        name.push_back(0);
        std::vector<uint8_t> map;
        // A map is its point count, all point indices, all position displacements and then all
        // normal displacements, so a map of n points takes 4 + 28 × n bytes.
        KeKmddFileBuilder::put32(map, uint32_t(m.points.size()));
        for (const uint32_t p : m.points)
            KeKmddFileBuilder::put32(map, p);
        for (const float v : m.positions)
            KeKmddFileBuilder::putFloat(map, v);
        for (const float v : m.normals)
            KeKmddFileBuilder::putFloat(map, v);
        std::vector<uint8_t> vmor;
        putChunk(vmor, "NAME", name);
        putChunk(vmor, "MMAP", map);
        putChunk(form, "VMOR", vmor);
    }
    std::vector<uint8_t> out;
    putChunk(out, "FORM", form);
    return out;
}

// Two morphs of the quad: "Up" lifts points 0 and 1 by 1, "Deep" pushes
// point 1 back by 2 and tilts its normal.
std::vector<MorphSpec> quadMorphs()
{
    return {{"Up", {0, 1}, {0, 1, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 0}},
            {"Deep", {1}, {0, 0, 2}, {0, 1, 0}}};
}

TEST(Kmorph, ReadsNamesAndDisplacements)
{
    SKeKmorphFile file;
    std::string error;
    // The 4 is the number of points of the mesh the map is meant for; the reader checks every
    // point index against it.
    ASSERT_TRUE(keReadKmorph(kmorph(quadMorphs()), 4, file, error)) << error;
    ASSERT_EQ(file.morphs.size(), 2u);
    EXPECT_EQ(file.morphs[0].name, "Up");
    EXPECT_EQ(file.morphs[1].name, "Deep");
    EXPECT_EQ(file.morphs[1].points, (std::vector<uint32_t>{1}));
    EXPECT_EQ(file.morphs[1].positions, (std::vector<float>{0, 0, 2}));
    EXPECT_EQ(file.morphs[1].normals, (std::vector<float>{0, 1, 0}));
}

TEST(Kmorph, DamagedMapsAreRefused)
{
    // One damaged file, the size of the mesh it is read for, and a piece of the error expected.
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        uint32_t meshPoints;
        const char* message;
    };
    std::vector<uint8_t> longCount = kmorph({{"A", {0}, {0, 0, 0}, {0, 0, 0}}});
    // The sum walks over the FORM header with KMOR, the two counts, the VMOR and NAME headers, "A"
    // with its NUL and the MMAP header, then goes to the low byte of the count. Two points need 60
    // bytes of map, and the chunk has 32.
    longCount[12 + 8 + 8 + 8 + 2 + 8 + 3] = 2; // MMAP count 1 → 2
    std::vector<uint8_t> openName = kmorph({{"Abc", {0}, {0, 0, 0}, {0, 0, 0}}});
    // With a letter in place of the NUL, the name fills its chunk without an end.
    openName[12 + 8 + 8 + 8 + 3] = 'd'; // the name's NUL
    std::vector<uint8_t> manyMorphs = kmorph(quadMorphs());
    // The low byte of the morph count, raised from 2 to 200 with two VMOR chunks in the file.
    manyMorphs[15] = 200;
    // The last three rows are well-formed files that do not fit. Point 4 is the first index past a
    // mesh of 4 points, three points are more than a mesh of 2 has, and two points exceed the
    // maximum of 1 stated by the file itself.
    const std::vector<Case> cases = {
        {"not IFF", {'F', 'O', 'R', 'X', 0, 0, 0, 0}, 4, "ID_FORM not found"},
        {"not a morph map",
         {'F', 'O', 'R', 'M', 0, 0, 0, 4, 'K', 'P', 'N', 'T'},
         4,
         "ID_KMOR not found"},
        {"count past the chunk", longCount, 4, "runs past its chunk"},
        {"name without its end", openName, 4, "name does not end"},
        {"more morphs than the file holds", manyMorphs, 4, "runs past the file"},
        {"point beyond the mesh", kmorph({{"A", {4}, {0, 0, 0}, {0, 0, 0}}}), 4,
         "point 4 is not one of the mesh's 4 points"},
        {"more points than the mesh",
         kmorph({{"A", {0, 1, 2}, std::vector<float>(9, 0), std::vector<float>(9, 0)}}), 2,
         "more than the mesh's 2"},
        {"more points than the file's maximum",
         kmorph({{"A", {0, 1}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}}}, 1), 4, "maximum 1"},
    };
    for (const Case& c : cases)
    {
        SKeKmorphFile file;
        std::string error;
        EXPECT_FALSE(keReadKmorph(c.bytes, c.meshPoints, file, error)) << c.name;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
    }
    // Every truncation fails cleanly.
    const std::vector<uint8_t> valid = kmorph(quadMorphs());
    // Tries every prefix, from no bytes up to one byte less than the whole, so each field gets cut
    // at each of its bytes.
    for (size_t size = 0; size < valid.size(); ++size)
    {
        SKeKmorphFile file;
        std::string error;
        EXPECT_FALSE(keReadKmorph(std::span(valid).first(size), 4, file, error)) << size;
    }
}

// Loads objects from a temporary folder and compares the positions their mesh shows. positions
// returns copies, so a set taken before a morph stays as it was and can serve as the base for the
// next comparison.
class MorphObjectTest : public ::testing::Test
{
protected:
    // Positions of buffer 0 of the object's mesh.
    std::vector<core::vector3df> positions(int id)
    {
        std::vector<core::vector3df> out;
        scene::IMesh* mesh = keNodeMesh(keGetObjectNode(id));
        // An object without a mesh gives an empty list; the comparison of sizes or positions in
        // the test then fails without a null being read.
        if (!mesh)
            return out;
        scene::IMeshBuffer* buffer = mesh->getMeshBuffer(0);
        const auto* v = static_cast<const video::S3DVertex*>(buffer->getVertices());
        for (u32 i = 0; i < buffer->getVertexCount(); ++i)
            out.push_back(v[i].Pos);
        return out;
    }

    KeSceneTestContext context;
    KeDeformTestFolder folder;
};

TEST_F(MorphObjectTest, AMorphMapBlendsByTheActiveWeights)
{
    // The map lies beside the model under the same base name. That alone makes the plain load
    // command below build a morph object.
    folder.write("quad.kmorph", kmorph(quadMorphs()));
    ASSERT_EQ(keLoadObject(folder.path("quad.obj").c_str(), 2), 0);
    scene::ISceneNode* node = keGetObjectNode(2);
    ASSERT_EQ(node->getType(), KE_NODE_MORPH_MESH);
    EXPECT_EQ(keGetObjectMorphCount(2), 2);
    // The quad's vertices in load order come from points 0, 3, 2, 1.
    const std::vector<core::vector3df> base = positions(2);
    ASSERT_EQ(base.size(), 4u);

    // Morphs are numbered from 1 in the object commands, so 1 is "Up", the first in the file.
    const int up[] = {1};
    const float half[] = {0.5f};
    keSetObjectMorph(2, 1, up, half);
    std::vector<core::vector3df> expected = base;
    // "Up" moves points 0 and 1, which are vertices 0 and 3 in load order. Half of a lift by 1 is
    // 0.5.
    expected[0].Y += 0.5f;
    expected[3].Y += 0.5f;
    EXPECT_EQ(positions(2), expected);

    // Two morphs on one point add up; morph 0 and numbers past the count
    // are ignored.
    const int both[] = {1, 2, 0, 7};
    // Weights pair with the numbers by position. Point 1, vertex 3, gets 1 × 1 in Y from "Up" and
    // 2 × 0.5 = 1 in Z from "Deep".
    const float weights[] = {1.0f, 0.5f, 1.0f, 1.0f};
    keSetObjectMorph(2, 4, both, weights);
    // Starts from the base again: a new set of weights replaces the earlier one and does not add
    // to it.
    expected = base;
    expected[0].Y += 1;
    expected[3].Y += 1;
    expected[3].Z += 1;
    EXPECT_EQ(positions(2), expected);
    const auto* v =
        static_cast<const video::S3DVertex*>(keNodeMesh(node)->getMeshBuffer(0)->getVertices());
    // Normals are blended like positions and here not brought back to unit length: 0 plus half of
    // the displacement 1.
    EXPECT_FLOAT_EQ(v[3].Normal.Y, 0.5f);

    auto* morph = keNodeMorph(node);
    const u32 changes = morph->getChangeCount();
    // The same numbers and weights again must not count as a change, so whoever watches the
    // counter has no work to repeat.
    keSetObjectMorph(2, 4, both, weights);
    EXPECT_EQ(morph->getChangeCount(), changes);
    // A count of 0 switches all morphs off, which is a change and brings back the exact base
    // positions.
    keSetObjectMorph(2, 0, nullptr, nullptr);
    EXPECT_EQ(morph->getChangeCount(), changes + 1);
    EXPECT_EQ(positions(2), base);
}

TEST_F(MorphObjectTest, UnorderedSourceIndicesGiveTheSameMapWithAWarning)
{
    scene::IMeshManipulator* manipulator = context.scene()->getMeshManipulator();
    // Builds one triangle with its vertices at x = 0, 1 and 2. Each call makes a new mesh, so the
    // two maps compared below share no vertices.
    const auto makeMesh = [&]()
    {
        // adopt takes over the reference that new creates. The mesh holds one of its own after
        // addMeshBuffer, so the buffer lives on when this pointer goes.
        auto buffer = KeIrrPtr<scene::SMeshBuffer>::adopt(new scene::SMeshBuffer());
        for (int i = 0; i < 3; ++i)
            buffer->Vertices.push_back(
                video::S3DVertex(f32(i), 0, 0, 0, 0, -1, video::SColor(255, 255, 255, 255), 0, 0));
        buffer->Indices.push_back(0), buffer->Indices.push_back(1), buffer->Indices.push_back(2);
        auto mesh = KeIrrPtr<scene::SMesh>::adopt(new scene::SMesh());
        mesh->addMeshBuffer(buffer.get());
        return mesh;
    };
    (void)manipulator;
    // Point 1 rises by 1 and point 2 by 2. The different heights show which source point a vertex
    // was matched with.
    const std::vector<uint8_t> map =
        kmorph({{"M", {1, 2}, {0, 1, 0, 0, 2, 0}, {0, 0, 0, 0, 0, 0}}});
    CKeMorphMapLoader loader(context.device.get());
    const auto ordered = makeMesh();
    const auto unordered = makeMesh();
    KeLogCapture log;
    // The list gives the source point of each vertex, with one inner list for each mesh buffer.
    // {0, 1, 2} ascends and needs no warning; {0, 2, 1} below swaps the last two vertices.
    auto a = loader.createMorphMap(*ordered, {{0, 1, 2}}, map, "ordered");
    EXPECT_FALSE(log.contains("not ordered"));
    auto b = loader.createMorphMap(*unordered, {{0, 2, 1}}, map, "unordered");
    EXPECT_TRUE(log.contains("OriginalVerticesIndices are not ordered in meshbuffer 0"));
    ASSERT_TRUE(a && b);
    // Pairs of morph number, again counted from 1, and weight.
    const std::vector<std::pair<int, float>> active = {{1, 1.0f}};
    a->apply(active);
    b->apply(active);
    const auto* va =
        static_cast<const video::S3DVertex*>(a->getMesh()->getMeshBuffer(0)->getVertices());
    const auto* vb =
        static_cast<const video::S3DVertex*>(b->getMesh()->getMeshBuffer(0)->getVertices());
    // Vertex 1 is point 1 in one and point 2 in the other.
    EXPECT_FLOAT_EQ(va[1].Pos.Y, 1.0f);
    EXPECT_FLOAT_EQ(va[2].Pos.Y, 2.0f);
    EXPECT_FLOAT_EQ(vb[1].Pos.Y, 2.0f);
    EXPECT_FLOAT_EQ(vb[2].Pos.Y, 1.0f);

    // Without source points a vertex cannot be matched to the map, so no map is made and the
    // returned pointer is empty.
    EXPECT_FALSE(loader.createMorphMap(*ordered, {}, map, "no sources"));
    EXPECT_TRUE(log.contains("OriginalVerticesIndices not found in mesh"));
}

TEST_F(MorphObjectTest, MorphTargetFilesUntilTheFirstMissingOne)
{
    // The same quad as the base mesh, so a target made from it moves nothing.
    const std::string quad = "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nvn 0 0 -1\n"
                             "f 1//1 4//1 3//1\nf 1//1 3//1 2//1\n";
    // Differs from the quad in one place: the third point has z = 1. Displacements come from
    // comparing the target with the base.
    folder.writeText("quad.morph1.obj", "v -1 -1 0\nv 1 -1 0\nv 1 1 1\nv -1 1 0\nvn 0 0 -1\n"
                                        "f 1//1 4//1 3//1\nf 1//1 3//1 2//1\n");
    folder.writeText("quad.morph2.obj", quad);
    // Number 3 is left out on purpose. The search stops there, so this file is not loaded and the
    // object has two morphs.
    folder.writeText("quad.morph4.obj", quad);
    ASSERT_EQ(keLoadObject(folder.path("quad.obj").c_str(), 3), 0);
    EXPECT_EQ(keGetObjectMorphCount(3), 2);
    const std::vector<core::vector3df> base = positions(3);
    const int first[] = {1};
    const float weight[] = {0.5f};
    keSetObjectMorph(3, 1, first, weight);
    std::vector<core::vector3df> expected = base;
    expected[2].Z += 0.5f; // the vertex of point 2
    EXPECT_EQ(positions(3), expected);
}

TEST_F(MorphObjectTest, ATargetThatFailsFailsTheObjectNamingTheFile)
{
    // A readable file, but with one point and one triangle it does not match the quad.
    folder.writeText("quad.morph1.obj", "v 0 0 0\nf 1 1 1\n");
    KeLogCapture log;
    EXPECT_EQ(keLoadObject(folder.path("quad.obj").c_str(), 3), -1);
    EXPECT_TRUE(log.contains("Failed to load morph mesh '" + folder.path("quad.morph1.obj") + "'"))
        << log.text();
    EXPECT_TRUE(
        log.contains("Failed to load mesh '" + folder.path("quad.obj") + "' as morph mesh"));
    EXPECT_EQ(keObjectExist(3), 0);

    // With the target gone, the next failure can only come from the map file, which holds nothing
    // but the FORM id.
    std::filesystem::remove(folder.path("quad.morph1.obj"));
    folder.write("quad.kmorph", {'F', 'O', 'R', 'M'});
    EXPECT_EQ(keLoadObject(folder.path("quad.obj").c_str(), 3), -1);
    EXPECT_TRUE(log.contains("CKeMorphMapLoader: failed to read morphmap file " +
                             folder.path("quad.kmorph")));
}
} // namespace
