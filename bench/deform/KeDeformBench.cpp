// Point caches: decoding speed against copying the same decoded floats,
// the encoder's output against gzip -6 of the raw MDD file, and one frame
// of a 100,000-point cache mesh (blend and scatter, then with normals)
// against copying its vertices. Figures are CPU time: the machine may be
// shared.
//
//   build/release/bench/deform/kest_deform_bench
#include "deform/CKeMDDMesh.h"
#include "deform/KeKmddEncoder.h"
#include "tests/deform/KeKmddFiles.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <zlib.h>

using namespace irr;

namespace
{
constexpr uint32_t kFrames = 100;
constexpr uint32_t kPoints = 20000;

const std::vector<uint8_t>& clothCache()
{
    static const std::vector<uint8_t> bytes = []
    {
        const KeMddFrames cloth = keClothFrames(kFrames, kPoints);
        SKeKmddEncodeOptions options;
        options.step = 0.1f;
        options.intraInterval = 25;
        std::vector<uint8_t> out;
        std::string error;
        keKmddEncode(cloth.source(), options, out, error);
        return out;
    }();
    return bytes;
}

void BM_KmddDecode(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = clothCache();
    KeKmddDecoder decoder;
    std::string error;
    if (!decoder.open(bytes, error))
        state.SkipWithError(error.c_str());
    for (auto _ : state)
    {
        for (int f = -1; f < int(kFrames); ++f)
            decoder.seekFrame(f, error);
        benchmark::DoNotOptimize(decoder.channel(0).data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * (kFrames + 1) * kPoints * 3 * 4);
}
BENCHMARK(BM_KmddDecode)->Unit(benchmark::kMillisecond);

// The floor: writing the decoded floats once, from a buffer already made.
void BM_KmddDecodeBaselineCopy(benchmark::State& state)
{
    std::vector<float> from(size_t(kPoints) * 3, 1.0f), to(size_t(kPoints) * 3);
    for (auto _ : state)
    {
        for (uint32_t f = 0; f <= kFrames; ++f)
        {
            std::memcpy(to.data(), from.data(), to.size() * 4);
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * (kFrames + 1) * kPoints * 3 * 4);
}
BENCHMARK(BM_KmddDecodeBaselineCopy)->Unit(benchmark::kMillisecond);

std::vector<uint8_t> mddBytes(const KeMddFrames& cloth)
{
    std::vector<uint8_t> out;
    KeKmddFileBuilder::put32(out, cloth.frames);
    KeKmddFileBuilder::put32(out, cloth.points);
    for (const float t : cloth.times)
        KeKmddFileBuilder::putFloat(out, t);
    for (const float v : cloth.positions)
        KeKmddFileBuilder::putFloat(out, v);
    return out;
}

// Sizes, not speed: the counters compare the kmdd file with gzip -6 of the
// raw MDD file of the same frames.
void BM_KmddSizeAgainstGzip(benchmark::State& state)
{
    const KeMddFrames cloth = keClothFrames(kFrames, kPoints);
    const std::vector<uint8_t> mdd = mddBytes(cloth);
    SKeKmddEncodeOptions options;
    options.step = float(state.range(0)) / 1000.0f;
    options.intraInterval = 25;
    std::vector<uint8_t> kmdd;
    std::string error;
    for (auto _ : state)
        keKmddEncode(cloth.source(), options, kmdd, error);
    uLongf gzipSize = compressBound(uLong(mdd.size()));
    std::vector<Bytef> gzip(gzipSize);
    compress2(gzip.data(), &gzipSize, mdd.data(), uLong(mdd.size()), 6);
    state.counters["mdd_bytes"] = double(mdd.size());
    state.counters["gzip6_bytes"] = double(gzipSize);
    state.counters["kmdd_bytes"] = double(kmdd.size());
    state.counters["kmdd_over_gzip"] = double(kmdd.size()) / double(gzipSize);
}
BENCHMARK(BM_KmddSizeAgainstGzip)->Arg(100)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(1);

// A grid mesh of about 100,000 vertices in one 32-bit buffer, each vertex
// its own source point, and a cache of its cloth motion.
struct FrameFixture
{
    FrameFixture()
    {
        device = KeIrrPtr<IrrlichtDevice>::adopt(createDevice(video::EDT_NULL));
        const uint32_t side = 317;
        auto buffer = KeIrrPtr<scene::CDynamicMeshBuffer>::adopt(
            new scene::CDynamicMeshBuffer(video::EVT_STANDARD, video::EIT_32BIT));
        for (uint32_t i = 0; i < side * side; ++i)
            buffer->getVertexBuffer().push_back(video::S3DVertex(
                f32(i % side), 0, f32(i / side), 0, 1, 0, video::SColor(255, 255, 255, 255), 0, 0));
        for (uint32_t y = 0; y + 1 < side; ++y)
            for (uint32_t x = 0; x + 1 < side; ++x)
                for (const uint32_t i : {0u, side, 1u, 1u, side, side + 1})
                    buffer->getIndexBuffer().push_back(y * side + x + i);
        mesh = KeIrrPtr<scene::SMesh>::adopt(new scene::SMesh());
        mesh->addMeshBuffer(buffer.get());
        points = side * side;
        KeMeshSourceIndices sources(1);
        std::vector<uint8_t> kpnts = {'F', 'O', 'R', 'M'};
        KeKmddFileBuilder::put32(kpnts, 8 + 4 * points);
        for (const char c : {'K', 'P', 'N', 'T'})
            kpnts.push_back(uint8_t(c));
        KeKmddFileBuilder::put32(kpnts, points);
        for (uint32_t i = 0; i < points; ++i)
        {
            sources[0].push_back(i);
            KeKmddFileBuilder::put32(kpnts, i);
        }
        const KeMddFrames cloth = keClothFrames(10, points);
        std::vector<uint8_t> cache;
        std::string error;
        keKmddEncode(cloth.source(), {}, cache, error);
        cacheMesh = KeIrrPtr<CKeMDDMesh>::adopt(new CKeMDDMesh());
        ok = cacheMesh->setup(*mesh, sources, kpnts, cache, "grid.kpnts", "grid.kmdd");
    }

    KeIrrPtr<IrrlichtDevice> device;
    KeIrrPtr<scene::SMesh> mesh;
    KeIrrPtr<CKeMDDMesh> cacheMesh;
    uint32_t points = 0;
    bool ok = false;
};

FrameFixture& frameFixture()
{
    static FrameFixture fixture;
    return fixture;
}

// Argument 1: with the normals rebuilt from the moved triangles; 0: the
// blend of two frames and the scatter to the vertices alone.
void BM_MDDMeshFrame(benchmark::State& state)
{
    FrameFixture& fixture = frameFixture();
    if (!fixture.ok)
        state.SkipWithError("the cache mesh did not set up");
    fixture.cacheMesh->setRebuildNormals(state.range(0) != 0);
    float x = 0;
    for (auto _ : state)
    {
        x = x > 8 ? 0 : x + 0.37f;
        fixture.cacheMesh->setFrame(x);
        benchmark::ClobberMemory();
    }
    state.counters["points"] = double(fixture.points);
}
BENCHMARK(BM_MDDMeshFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The floor of the scatter: copying the mesh's vertices once.
void BM_MDDMeshFrameBaselineCopy(benchmark::State& state)
{
    FrameFixture& fixture = frameFixture();
    scene::IMeshBuffer* buffer = fixture.cacheMesh->getMesh()->getMeshBuffer(0);
    std::vector<video::S3DVertex> copy(buffer->getVertexCount());
    for (auto _ : state)
    {
        std::memcpy(copy.data(), buffer->getVertices(), copy.size() * sizeof(video::S3DVertex));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MDDMeshFrameBaselineCopy)->Unit(benchmark::kMicrosecond);
} // namespace
