// Point clouds: points spread over a mesh's triangles by area, with their
// attributes interpolated, the same on every run.
#include "deform/CKeMeshManipulator.h"
#include "render/CKeSceneNodeExt.h"
#include "tests/scene/KeSceneTestContext.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace irr;

namespace
{
// Triangles given by their corners (x, y in the z = 0 plane); texture
// coordinates equal to the position and the colour's red equal to 255 × x,
// so that every interpolated attribute can be checked against the position.
KeIrrPtr<scene::SMesh> flatMesh(const std::vector<std::array<float, 6>>& triangles,
                                video::E_VERTEX_TYPE type = video::EVT_STANDARD)
{
    auto buffer = KeIrrPtr<scene::CDynamicMeshBuffer>::adopt(
        new scene::CDynamicMeshBuffer(type, video::EIT_16BIT));
    // Each triangle gets three vertices of its own, with none shared between neighbours, so the
    // indices simply count up and each corner keeps its own attributes.
    for (const auto& t : triangles)
        for (int c = 0; c < 3; ++c)
        {
            // A triangle is stored as x, y pairs, so corner c starts at 2 × c: the third corner is
            // t[4], t[5].
            const float x = t[size_t(2 * c)], y = t[size_t(2 * c + 1)];
            const video::S3DVertex v(x, y, 0, 0, 0, -1, video::SColor(255, u32(255 * x), 0, 0), x,
                                     y);
            // The buffer stores vertices of the type it was created with, so the same corner has
            // to be added in the matching structure.
            if (type == video::EVT_TANGENTS)
                buffer->getVertexBuffer().push_back(
                    video::S3DVertexTangents(v.Pos, v.Normal, v.Color, v.TCoords));
            else
                buffer->getVertexBuffer().push_back(v);
            buffer->getIndexBuffer().push_back(buffer->getVertexBuffer().size() - 1);
        }
    auto mesh = KeIrrPtr<scene::SMesh>::adopt(new scene::SMesh());
    mesh->addMeshBuffer(buffer.get());
    // The box does not follow from adding a buffer; it is computed from the buffers the mesh has
    // at this moment.
    mesh->recalculateBoundingBox();
    return mesh;
}

// Copies the vertices of all buffers into one list, in buffer order. It reads them as standard
// vertices, so it must not be given a mesh of another vertex type. The copy stays valid after the
// mesh is gone.
std::vector<video::S3DVertex> pointsOf(scene::IMesh& mesh)
{
    std::vector<video::S3DVertex> out;
    for (u32 b = 0; b < mesh.getMeshBufferCount(); ++b)
    {
        const auto* v = static_cast<const video::S3DVertex*>(mesh.getMeshBuffer(b)->getVertices());
        out.insert(out.end(), v, v + mesh.getMeshBuffer(b)->getVertexCount());
    }
    return out;
}

// Makes a point cloud with a new manipulator for each call, so no state can pass from one call to
// the next and equal results really come from equal input. The result is an empty pointer when the
// mesh or the count is refused.
KeIrrPtr<scene::SMesh> cloud(scene::IMesh& mesh, s32 count, u32 flags = 0)
{
    const auto manipulator = KeIrrPtr<CKeMeshManipulator>::adopt(new CKeMeshManipulator());
    return manipulator->createPointCloudMesh(mesh, count, flags);
}

// The unit square as two triangles of equal area.
const std::vector<std::array<float, 6>> kSquare = {{0, 0, 1, 0, 1, 1}, {0, 0, 1, 1, 0, 1}};

TEST(PointCloud, PointsFollowTheAreaAndTheRestIsWarnedAbout)
{
    KeLogCapture log;
    auto square = flatMesh(kSquare);
    // Each triangle's share is 2.5 points and is cut to 2, so 4 of the 5 are placed and the
    // difference is only reported.
    auto five = cloud(*square, 5);
    ASSERT_TRUE(five);
    EXPECT_EQ(pointsOf(*five).size(), 4u);
    EXPECT_TRUE(log.contains("Warning, total=4 different from expected numVertices=5"));

    // Areas 0.5 and 1.5: a quarter and three quarters of the points.
    auto uneven = flatMesh({{0, 0, 1, 0, 0, 1}, {2, 0, 5, 0, 2, 1}});
    auto hundred = cloud(*uneven, 100);
    const auto points = pointsOf(*hundred);
    ASSERT_EQ(points.size(), 100u);
    // The first triangle ends at x = 1 and the second begins at x = 2, so x alone tells which one
    // a point came from.
    EXPECT_EQ(std::count_if(points.begin(), points.end(),
                            [](const video::S3DVertex& p) { return p.Pos.X >= 2.0f; }),
              75);
    // Still the one warning from the square: shares of 25 and 75 are whole and add up to 100.
    EXPECT_EQ(log.count("different from expected"), 1);
}

TEST(PointCloud, EveryPointLiesInItsTriangleWithItsAttributes)
{
    // Inside this triangle x and y are not negative and their sum is at most 1, which is what the
    // checks below test, with some slack for rounding.
    auto triangle = flatMesh({{0, 0, 1, 0, 0, 1}});
    auto points = cloud(*triangle, 500);
    for (const video::S3DVertex& p : pointsOf(*points))
    {
        EXPECT_GE(p.Pos.X, -1e-6f);
        EXPECT_GE(p.Pos.Y, -1e-6f);
        EXPECT_LE(p.Pos.X + p.Pos.Y, 1.0f + 1e-5f);
        EXPECT_FLOAT_EQ(p.Pos.Z, 0.0f);
        EXPECT_NEAR(p.TCoords.X, p.Pos.X, 1e-5f);
        EXPECT_NEAR(p.TCoords.Y, p.Pos.Y, 1e-5f);
        // Colour channels are whole numbers from 0 to 255, so cutting off the fraction can cost up
        // to one step.
        EXPECT_NEAR(float(p.Color.getRed()), 255 * p.Pos.X, 1.01f);
        EXPECT_NEAR(p.Normal.Z, -1.0f, 1e-6f);
    }
}

TEST(PointCloud, TheSameMeshAndCountGiveTheSamePointsAndShufflingOnlyReorders)
{
    auto square = flatMesh(kSquare);
    // The temporary cloud lives until the end of the statement, long enough for pointsOf to copy
    // its vertices.
    const auto first = pointsOf(*cloud(*square, 300));
    const auto second = pointsOf(*cloud(*square, 300));
    // Flag 1 asks for the same points in shuffled order.
    auto shuffled = pointsOf(*cloud(*square, 300, 1));
    ASSERT_EQ(first.size(), 300u);
    ASSERT_EQ(shuffled.size(), 300u);
    EXPECT_EQ(first, second);
    EXPECT_NE(first, shuffled);
    // Sorting by position is enough, since the other attributes of these meshes follow from it.
    // After sorting, equal lists mean that the shuffle neither lost nor changed a point.
    const auto order = [](const video::S3DVertex& a, const video::S3DVertex& b)
    { return a.Pos < b.Pos; };
    auto sortedFirst = first;
    std::sort(sortedFirst.begin(), sortedFirst.end(), order);
    std::sort(shuffled.begin(), shuffled.end(), order);
    EXPECT_EQ(sortedFirst, shuffled);
}

TEST(PointCloud, RefusedMeshesAndCounts)
{
    KeLogCapture log;
    auto tangents = flatMesh(kSquare, video::EVT_TANGENTS);
    EXPECT_FALSE(cloud(*tangents, 10));
    EXPECT_TRUE(log.contains("video::EVT_TANGENTS is not supported"));
    // The three corners lie on one line, so the area is 0 and there is no total to take shares of.
    auto flat = flatMesh({{0, 0, 1, 1, 2, 2}});
    EXPECT_FALSE(cloud(*flat, 10));
    EXPECT_TRUE(log.contains("the mesh has no surface area"));
    auto square = flatMesh(kSquare);
    // Counts are accepted from 1 to kMaxPoints; one value just outside each end is tried.
    EXPECT_FALSE(cloud(*square, 0));
    EXPECT_FALSE(cloud(*square, CKeMeshManipulator::kMaxPoints + 1));
}

TEST(PointCloud, AnObjectLoadsAsAPointCloud)
{
    KeSceneTestContext context;
    // The arguments after the file are the object id, the number of points and the flags, here
    // with shuffling on.
    ASSERT_EQ(keLoadObjectAsPointCloud(KEST_TEST_DATA_DIR "/scene/model/quad.obj", 6, 100, 1), 0);
    scene::ISceneNode* node = keGetObjectNode(6);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getType(), scene::ESNT_MESH);
    scene::IMesh* mesh = keNodeMesh(node);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(pointsOf(*mesh).size(), 100u);
    ASSERT_EQ(keCloneObject(7, 6), 0);
    // The same pointer, not just equal points: a clone shares the mesh and spreads no points of
    // its own.
    EXPECT_EQ(keNodeMesh(keGetObjectNode(7)), mesh);
}
} // namespace
