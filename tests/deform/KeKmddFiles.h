// Cache files for the deform tests and benchmarks: a builder for hand-made
// ".kmdd" records, and a cloth-like animation (a sheet of points waving in
// travelling waves) to encode.
#pragma once

#include "deform/KeKmddEncoder.h"

#include <cmath>
#include <cstring>
#include <utility>

// Collects a rest frame and frame records, then bytes() joins them into one file with all numbers
// stored high byte first. It does not check sizes, kinds or codings, which lets tests build files
// that a decoder has to refuse.
class KeKmddFileBuilder
{
public:
    struct Payload
    {
        uint16_t coding = 0;
        std::vector<uint8_t> bytes;
    };

    // Until setRest is called, the rest frame is all zeros in its three channels.
    KeKmddFileBuilder(uint32_t points, float step)
        : points_(points), step_(step), rest_(3, std::vector<float>(points, 0.0f))
    {
    }

    void setRest(std::vector<float> x, std::vector<float> y, std::vector<float> z)
    {
        rest_ = {std::move(x), std::move(y), std::move(z)};
    }

    void addRaw(const std::vector<float>& x, const std::vector<float>& y,
                const std::vector<float>& z)
    {
        // The true flag marks a frame that needs no earlier one; bytes() writes it as 1 in the
        // flag table.
        frames_.push_back({true, rawRecord({x, y, z})});
    }

    void addPredicted(uint16_t kind, const Payload& x, const Payload& y, const Payload& z)
    {
        std::vector<uint8_t> record;
        for (const Payload* p : {&x, &y, &z})
        {
            // The three 8-byte channel headers (kind, coding, payload size) come first and the
            // payloads follow in the same order. All three channels share one prediction kind, but
            // each has its own coding.
            put16(record, kind);
            put16(record, p->coding);
            put32(record, uint32_t(p->bytes.size()));
        }
        for (const Payload* p : {&x, &y, &z})
            record.insert(record.end(), p->bytes.begin(), p->bytes.end());
        frames_.push_back({false, std::move(record)});
    }

    static Payload int32(const std::vector<int32_t>& values)
    {
        // Coding 5 stores four bytes for each value, so the vector should hold one value per
        // point.
        Payload p{5, {}};
        for (const int32_t v : values)
            put32(p.bytes, uint32_t(v));
        return p;
    }

    static Payload constant(int32_t value)
    {
        // Coding 6 stores a single value that stands for every point, whatever the point count.
        Payload p{6, {}};
        put32(p.bytes, uint32_t(value));
        return p;
    }

    std::vector<uint8_t> bytes() const
    {
        std::vector<uint8_t> out = {'K', 'M', 'D', 'D'};
        const auto frames = uint32_t(frames_.size());
        put32(out, 0);
        put32(out, frames);
        put32(out, points_);
        putFloat(out, step_);
        for (uint32_t f = 0; f < frames; ++f)
            putFloat(out, float(f) / 25.0f);
        const std::vector<uint8_t> rest = rawRecord(rest_);
        // Offsets count from the start of the file: 20 header bytes, then a 4-byte time, a 4-byte
        // offset and a 1-byte flag per frame, then the rest record. With one frame of two points
        // the rest record takes 24 + 24 bytes, so frame 0 starts at 20 + 9 + 48 = 77.
        size_t offset = 20 + 9 * size_t(frames) + rest.size();
        for (const auto& frame : frames_)
        {
            put32(out, uint32_t(offset));
            offset += frame.second.size();
        }
        for (const auto& frame : frames_)
            out.push_back(frame.first ? 1 : 0);
        out.insert(out.end(), rest.begin(), rest.end());
        for (const auto& frame : frames_)
            out.insert(out.end(), frame.second.begin(), frame.second.end());
        return out;
    }

    static void put16(std::vector<uint8_t>& out, uint16_t v)
    {
        out.push_back(uint8_t(v >> 8));
        out.push_back(uint8_t(v));
    }

    static void put32(std::vector<uint8_t>& out, uint32_t v)
    {
        out.push_back(uint8_t(v >> 24));
        out.push_back(uint8_t(v >> 16));
        out.push_back(uint8_t(v >> 8));
        out.push_back(uint8_t(v));
    }

    static void putFloat(std::vector<uint8_t>& out, float f)
    {
        uint32_t bits = 0;
        std::memcpy(&bits, &f, 4);
        put32(out, bits);
    }

private:
    std::vector<uint8_t> rawRecord(const std::vector<std::vector<float>>& xyz) const
    {
        std::vector<uint8_t> record;
        for (int c = 0; c < 3; ++c)
        {
            // One zero word covers both kind 0 and coding 0, so a raw record has the same header
            // shape as a predicted one. The size comes from points_, so each channel must hold
            // exactly that many floats.
            put32(record, 0);
            put32(record, points_ * 4);
        }
        for (const auto& channel : xyz)
            for (const float v : channel)
                putFloat(record, v);
        return record;
    }

    uint32_t points_;
    float step_;
    std::vector<std::vector<float>> rest_;
    std::vector<std::pair<bool, std::vector<uint8_t>>> frames_;
};

// Frames × points × 3 positions with their times and a rest frame.
struct KeMddFrames
{
    // Both rest and positions interleave x, y and z per point; positions holds whole frames one
    // after another, 3 * points * frames floats in all.
    uint32_t frames = 0;
    uint32_t points = 0;
    std::vector<float> rest;
    std::vector<float> positions;
    std::vector<float> times;

    SKeKmddSource source() const { return {frames, points, rest, positions, times}; }
};

// A square sheet of `points` points (row by row) waving in two travelling
// waves, one frame per 1/25 s: smooth in time and across the sheet, as a
// cloth simulation's cache is.
inline KeMddFrames keClothFrames(uint32_t frames, uint32_t points)
{
    KeMddFrames out;
    out.frames = frames;
    out.points = points;
    // Rounded up so that the points fit: 300 points give a side of 18, with 16 full rows and a
    // last row of 12.
    const auto side = uint32_t(std::ceil(std::sqrt(double(points))));
    const auto at = [&](uint32_t i, float t, float* xyz)
    {
        const float u = float(i % side) / float(side);
        const float v = float(i / side) / float(side);
        xyz[0] = u * 2.0f - 1.0f + 0.05f * std::sin(6.0f * v + 3.0f * t);
        xyz[1] = 0.3f * std::sin(4.0f * u + 5.0f * t) * v + 0.1f * std::cos(7.0f * v - 2.0f * t);
        xyz[2] = v * 2.0f - 1.0f - 0.2f * v * v * (1.0f - std::cos(2.0f * t));
    };
    out.rest.resize(size_t(points) * 3);
    // The rest frame is the sheet at time 0, so it equals frame 0.
    for (uint32_t i = 0; i < points; ++i)
        at(i, 0.0f, &out.rest[size_t(i) * 3]);
    out.positions.resize(size_t(frames) * points * 3);
    for (uint32_t f = 0; f < frames; ++f)
    {
        out.times.push_back(float(f) / 25.0f);
        for (uint32_t i = 0; i < points; ++i)
            at(i, out.times.back(), &out.positions[(size_t(f) * points + i) * 3]);
    }
    return out;
}
