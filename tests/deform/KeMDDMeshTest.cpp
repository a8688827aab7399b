// Point-cache meshes: which frames a frame value shows, the points file, the
// object commands on a cache mesh, and the scene's mapping of cache time.
#include "deform/CKeDeformSceneNode.h"
#include "deform/CKeMDDMesh.h"
#include "deform/KeDeformNodes.h"
#include "deform/KeKpnts.h"
#include "render/CKeSceneNodeExt.h"
#include "scene/KeSceneAnimate.h"
#include "tests/deform/KeDeformTestFiles.h"
#include "tests/scene/KeSceneTestContext.h"

#include <gtest/gtest.h>

using namespace irr;

namespace
{
// One row of the table: x is the frame value asked for, a and b are the two cache entries to mix,
// and u is how far to go from a towards b. entries also counts the rest pose at entry 0, so 4
// entries hold 3 frames and frame n sits at entry n + 1.
struct BlendCase
{
    float x;
    u32 entries;
    bool loop;
    u32 a, b;
    float u;
};

TEST(MDDBlend, FrameValuesPickTwoEntriesAndAFactor)
{
    // Three frames: entries 0 (rest) ... 3.
    const std::vector<BlendCase> cases = {
        {0, 4, false, 1, 2, 0},  // frame 0 exactly
        {-5, 4, false, 1, 2, 0}, // before the start: frame 0
        {1.25f, 4, false, 2, 3, 0.25f},
        {2.5f, 4, false, 3, 3, 0.5f}, // past the last frame: the last frame
        {2.5f, 4, true, 3, 1, 0.5f},  // looping: last frame towards frame 0
        {3, 4, true, 1, 1, 0},        // a whole loop: frame 0
        {7, 4, false, 3, 3, 0},
        {0.5f, 2, false, 1, 1, 0.5f}, // one frame: always that frame
        {0.5f, 2, true, 1, 1, 0.5f},
        {0.5f, 1, true, 1, 1, 0}, // no frame at all: nothing to divide
        {0.5f, 0, false, 1, 1, 0},
    };
    for (const BlendCase& c : cases)
    {
        // Frame 1.25 splits into whole frame 1, which is entry 2, and the rest 0.25 on the way to
        // entry 3. Frame 2.5 starts at entry 3 and has no entry 4 to go to, so b stays at 3, or
        // wraps to entry 1 when looping. Entry 0 is never an expected result, not even for an
        // empty cache.
        const SKeMDDBlend blend = keMDDBlendFor(c.x, c.entries, c.loop);
        EXPECT_EQ(blend.a, c.a) << c.x << " of " << c.entries << " loop " << c.loop;
        EXPECT_EQ(blend.b, c.b) << c.x << " of " << c.entries << " loop " << c.loop;
        EXPECT_FLOAT_EQ(blend.u, c.u) << c.x << " of " << c.entries << " loop " << c.loop;
    }
}

TEST(MDDBlend, SceneCacheTimeMapsFrameZeroToTheFirstFrameTime)
{
    // A cache time w and the frame value expected for it. The interval is the span from first to
    // last divided by the frames less one: 4 entries are 3 frames, so times 0.5 to 2.5 give an
    // interval of 1 and w = 1.5 is frame value 1.
    struct Case
    {
        float w;
        int entries;
        float first, last;
        float expected;
    };
    const std::vector<Case> cases = {
        {0, 4, 0, 2, 0}, {1, 4, 0, 2, 1},
        {2, 4, 0, 2, 2}, {1.5f, 4, 0.5f, 2.5f, 1}, // times that start after 0
        {1, 2, 1, 1, 0},                           // one frame: no interval to divide by
        {1, 4, 2, 2, 0},                           // a cache of length 0
        {1, 0, 0, 2, 0},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(keSceneCacheFrameValue(c.w, c.entries, c.first, c.last), c.expected)
            << c.w << " " << c.entries;
}

TEST(Kpnts, CountsAreCheckedAgainstTheirChunk)
{
    std::vector<uint32_t> out;
    std::string error;
    ASSERT_TRUE(keReadKpnts(KeDeformTestFolder::kpnts({3, 1, 4}), out, error)) << error;
    EXPECT_EQ(out, (std::vector<uint32_t>{3, 1, 4}));

    // Byte 15 is the low byte of the big-endian count behind the KPNT id. It now claims 4 indices
    // where the chunk holds 3.
    auto longCount = KeDeformTestFolder::kpnts({3, 1, 4});
    longCount[15] = 4;
    EXPECT_FALSE(keReadKpnts(longCount, out, error));
    auto hugeCount = KeDeformTestFolder::kpnts({3});
    // The high byte of the count: it becomes more than four billion, a value that must be refused
    // rather than used to size the output.
    hugeCount[12] = 0xFF;
    EXPECT_FALSE(keReadKpnts(hugeCount, out, error));
    auto formPastEnd = KeDeformTestFolder::kpnts({3});
    // Byte 6 belongs to the FORM size, so this adds 256 and the form reaches past the end of the
    // data.
    formPastEnd[6] = 1;
    EXPECT_FALSE(keReadKpnts(formPastEnd, out, error));
    EXPECT_EQ(error, "ID_FORM not found");
    auto notKpnt = KeDeformTestFolder::kpnts({3});
    notKpnt[8] = 'X';
    EXPECT_FALSE(keReadKpnts(notKpnt, out, error));
    EXPECT_EQ(error, "ID_KPNT not found");
}

// Gives each test a fresh scene and a temporary folder. The tests look at the vertices the
// object's mesh shows after a command, so they cover the whole way from the command to the blended
// positions.
class MDDObjectTest : public ::testing::Test
{
protected:
    // The x of the first vertex of the object's mesh.
    float firstX(int id)
    {
        scene::IMesh* mesh = keNodeMesh(keGetObjectNode(id));
        EXPECT_NE(mesh, nullptr);
        // EXPECT_NE only records the failure and goes on, and ASSERT_NE cannot be used in a
        // function that returns a value, so the null mesh needs its own way out.
        if (!mesh)
            return 0;
        const auto* v = static_cast<const video::S3DVertex*>(mesh->getMeshBuffer(0)->getVertices());
        return v[0].Pos.X;
    }

    // The vertex made from source point 0 sits at cx - 0.4 × -1 in a frame.
    static float expectedX(float cx) { return cx + 0.4f; }

    KeSceneTestContext context;
    KeDeformTestFolder folder;
};

// The quad's centre is at -1.2, 0 and 1.2 in its three frames. Frame 1.5 is therefore halfway at
// 0.6. Frame 2.5 holds at 1.2 until looping is switched on, then lies halfway between the last and
// the first frame, at 0.
TEST_F(MDDObjectTest, ObjectCommandsDriveTheCache)
{
    folder.writeSlidingQuad(0.1f);
    ASSERT_EQ(
        keLoadObjectAsMdd(folder.path("quad.obj").c_str(), 4, folder.path("quad.kmdd").c_str()), 0);
    scene::ISceneNode* node = keGetObjectNode(4);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getType(), KE_NODE_MDD_MESH);
    // The total includes the rest entry: 4 for three frames. Index 3 is thus the last frame, at
    // time 2, and an index past the end gives time 0.
    EXPECT_EQ(keTotalObjectFrames(4), 4);
    EXPECT_FLOAT_EQ(keObjectFrameTime(4, 0), 0.0f);
    EXPECT_FLOAT_EQ(keObjectFrameTime(4, 3), 2.0f);
    EXPECT_FLOAT_EQ(keObjectFrameTime(4, 9), 0.0f);

    // Rounding to the cache's unit moves a coordinate by at most half a unit; the small term
    // covers float arithmetic.
    const float tolerance = 0.5f * keKmddUnit(0.1f) + 1e-6f;
    keSetObjectFrame(4, 0);
    EXPECT_NEAR(firstX(4), expectedX(-1.2f), tolerance);
    keSetObjectFrame(4, 1.5f);
    EXPECT_NEAR(firstX(4), expectedX(0.6f), tolerance);
    keSetObjectFrame(4, 2.5f);
    EXPECT_NEAR(firstX(4), expectedX(1.2f), tolerance);
    // The frame is set again after the new behaviour, so that the same value 2.5 is blended anew
    // by the looping rule.
    keSetObjectCachePostBehavior(4, 1);
    keSetObjectFrame(4, 2.5f);
    EXPECT_NEAR(firstX(4), expectedX(0.0f), tolerance);

    // The mesh moved, so did its box; its normals still face the quad's way.
    scene::IMesh* mesh = keNodeMesh(node);
    EXPECT_NEAR(mesh->getBoundingBox().MinEdge.X, -0.4f, 0.01f);
    const auto* v = static_cast<const video::S3DVertex*>(mesh->getMeshBuffer(0)->getVertices());
    EXPECT_NEAR(v[0].Normal.Z, -1.0f, 1e-4f);

    // A clone shows the same cache.
    ASSERT_EQ(keCloneObject(5, 4), 0);
    EXPECT_EQ(keTotalObjectFrames(5), 4);
}

TEST_F(MDDObjectTest, BadCompanionsFailTheLoadWithTheirReason)
{
    // One damaged companion file: the points file to put beside the quad, whether to cut the
    // cache, and a piece of the message that must be logged.
    struct Case
    {
        const char* name;
        std::vector<uint8_t> kpnts;
        bool truncateCache;
        const char* message;
    };
    // Indices count from 0, so with 4 cache points the index 4 is the first bad one. The cut cache
    // loses only its last byte, which leaves frames 0 and 1 readable and makes frame 2 fail.
    const std::vector<Case> cases = {
        {"index equal to P", KeDeformTestFolder::kpnts({0, 1, 2, 4}), false,
         "pnts[3]=4 >= mddNumPoints=4"},
        {"too few points for the mesh", KeDeformTestFolder::kpnts({0, 1}), false, ">= numPnts(2)"},
        {"not a points file", {'F', 'O', 'R', 'X'}, false, "ID_FORM not found"},
        {"cut cache", KeDeformTestFolder::kpnts({0, 1, 2, 3}), true,
         "kmddc_uncompress_frame failed frame=2"},
    };
    for (const Case& c : cases)
    {
        // Writes a good set of files first, so that what an earlier case damaged does not carry
        // over.
        folder.writeSlidingQuad();
        folder.write("quad.kpnts", c.kpnts);
        if (c.truncateCache)
            std::filesystem::resize_file(folder.path("quad.kmdd"),
                                         std::filesystem::file_size(folder.path("quad.kmdd")) - 1);
        // A new capture for each case keeps a message of an earlier case from satisfying this one.
        KeLogCapture log;
        EXPECT_EQ(
            keLoadObjectAsMdd(folder.path("quad.obj").c_str(), 4, folder.path("quad.kmdd").c_str()),
            -1)
            << c.name;
        EXPECT_TRUE(log.contains(c.message)) << c.name << "\n" << log.text();
        EXPECT_TRUE(log.contains("' as MDD")) << c.name;
        // A failed load must leave the id free; the next case loads into 4 again.
        EXPECT_EQ(keObjectExist(4), 0);
    }
    std::filesystem::remove(folder.path("quad.kpnts"));
    folder.writeSlidingQuad();
    std::filesystem::remove(folder.path("quad.kpnts"));
    KeLogCapture log;
    EXPECT_EQ(
        keLoadObjectAsMdd(folder.path("quad.obj").c_str(), 4, folder.path("quad.kmdd").c_str()),
        -1);
    EXPECT_TRUE(log.contains("CKeMDDMesh::setup: failed to open kpnts file")) << log.text();
}
} // namespace
