// A folder of files for the deforming-mesh tests, made afresh for each test:
// the unit quad of the scene tests, and a point cache that moves it sideways
// in three frames (left, centre, right), with its points file.
#pragma once

#include "tests/deform/KeKmddFiles.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

class KeDeformTestFolder
{
public:
    KeDeformTestFolder()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path() /
               ("kest-deform-" + std::to_string(::getpid()) + "-" +
                (info ? std::string(info->test_suite_name()) + "." + info->name() : "x"));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        std::filesystem::copy_file(KEST_TEST_DATA_DIR "/scene/model/quad.obj", path("quad.obj"));
    }
    ~KeDeformTestFolder() { std::filesystem::remove_all(dir_); }
    KeDeformTestFolder(const KeDeformTestFolder&) = delete;
    KeDeformTestFolder& operator=(const KeDeformTestFolder&) = delete;

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    void write(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        std::ofstream out(path(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    void writeText(const std::string& name, const std::string& text) const
    {
        std::ofstream(path(name)) << text;
    }

    // "FORM" <size> "KPNT" <N> <indices>
    static std::vector<uint8_t> kpnts(const std::vector<uint32_t>& indices)
    {
        std::vector<uint8_t> out = {'F', 'O', 'R', 'M'};
        KeKmddFileBuilder::put32(out, uint32_t(8 + 4 * indices.size()));
        for (const char c : {'K', 'P', 'N', 'T'})
            out.push_back(uint8_t(c));
        KeKmddFileBuilder::put32(out, uint32_t(indices.size()));
        for (const uint32_t i : indices)
            KeKmddFileBuilder::put32(out, i);
        return out;
    }

    // The quad's four points (the engine's coordinates of its "v" lines:
    // X mirrored as the OBJ reader turns it) shrunk to ±0.4 around x = cx.
    static std::array<float, 12> quadAt(float cx)
    {
        const float v[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        std::array<float, 12> out{};
        for (size_t i = 0; i < 4; ++i)
        {
            out[3 * i] = cx - 0.4f * v[i][0];
            out[3 * i + 1] = 0.4f * v[i][1];
            out[3 * i + 2] = 0;
        }
        return out;
    }

    // quad.kpnts (identity) and quad.kmdd: frames at 0, 1, 2 s with the quad
    // at x = -1.2, 0, 1.2; the rest frame at the centre.
    void writeSlidingQuad(float step = 1.0f) const
    {
        write("quad.kpnts", kpnts({0, 1, 2, 3}));
        KeMddFrames frames;
        frames.frames = 3;
        frames.points = 4;
        const auto rest = quadAt(0);
        frames.rest.assign(rest.begin(), rest.end());
        for (const float cx : {-1.2f, 0.0f, 1.2f})
        {
            const auto q = quadAt(cx);
            frames.positions.insert(frames.positions.end(), q.begin(), q.end());
            frames.times.push_back(float(frames.times.size()));
        }
        SKeKmddEncodeOptions options;
        options.step = step;
        options.intraInterval = 2;
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_TRUE(keKmddEncode(frames.source(), options, bytes, error)) << error;
        write("quad.kmdd", bytes);
    }

private:
    std::filesystem::path dir_;
};
