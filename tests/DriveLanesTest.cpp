// The drive's vector maths returns exactly the bits of the scalar library call it replaces, for
// every float, and the curves over a block are the per-sample curves.

#include "engine/AtanLanes.h"
#include "engine/CpuDispatch.h"
#include "engine/DriveCurves.h"
#include "support/EveryFloat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

namespace tw::test
{
namespace
{

TEST (DriveLanes, AtanIsTheLibrarysOnEveryFloat)
{
    const auto failures = forEveryFloat ([] (std::uint32_t first, std::uint64_t count, std::uint32_t stride)
    {
        std::uint64_t failed = 0;
        std::uint32_t bits = first;
        for (std::uint64_t done = 0; done < count; done += 8)
        {
            const int lanes = (int) std::min<std::uint64_t> (8, count - done);
            float x[8] {}, y[8];
            for (int j = 0; j < lanes; ++j, bits += stride)
                std::memcpy (x + j, &bits, sizeof bits);
            isa::dispatch ([&] { lanes::atan (x, y); });
            for (int j = 0; j < lanes; ++j)
            {
                const float expected = std::atan (x[j]);
                if (std::memcmp (&expected, y + j, sizeof expected) != 0 && failed++ < 3)
                    ADD_FAILURE() << "atan (" << x[j] << "): " << y[j] << ", the library " << expected;
            }
        }
        return failed;
    });
    EXPECT_EQ (failures, 0u);
}

// A drive curve over a block both ways: in lanes (applyCurve) and one sample at a time. Crush
// carries its held value and counter from block to block; each way gets its own copy.
struct CurveCase
{
    const char* name;
    float d;
    double count;   // Crush's counter at the start
    void (*run) (bool inLanes, float d, float* x, int n, float& held, double& count);
};

template <typename Curve>
void runCurve (bool inLanes, const Curve& curve, float* x, int n)
{
    if (inLanes)
        drive::applyCurve (curve, x, n, 0.9f);
    else
        drive::applyEachSample (curve, x, n, 0.9f);
}

const CurveCase curveCases[] {
    { "Tape", 0.6f, 3.0, [] (bool l, float d, float* x, int n, float&, double&) { runCurve (l, drive::Tape { drive::inputGain (d) }, x, n); } },
    { "Soft", 0.6f, 3.0, [] (bool l, float d, float* x, int n, float&, double&) { runCurve (l, drive::Soft { drive::inputGain (d) }, x, n); } },
    { "Soft, none", 0.0f, 3.0, [] (bool l, float d, float* x, int n, float&, double&) { runCurve (l, drive::Soft { drive::inputGain (d) }, x, n); } },
    { "Tube", 0.45f, 3.0, [] (bool l, float d, float* x, int n, float&, double&) { runCurve (l, drive::Tube { drive::inputGain (d), d }, x, n); } },
    { "Rectify", 0.8f, 3.0, [] (bool l, float d, float* x, int n, float&, double&) { runCurve (l, drive::Rectify { drive::inputGain (d) }, x, n); } },
    // Every sample taken; a hold of 16 at 48 kHz (a whole counter: the runs counted at once),
    // there with a counter left fractional or far beyond the hold by another rate, and at 44.1 kHz.
    { "Crush, no hold", 0.02f, 3.0, [] (bool l, float d, float* x, int n, float& h, double& c) { runCurve (l, drive::Crush { d, 1.0, h, c }, x, n); } },
    { "Crush", 0.7f, 3.0, [] (bool l, float d, float* x, int n, float& h, double& c) { runCurve (l, drive::Crush { d, 1.0, h, c }, x, n); } },
    { "Crush, fractional counter", 0.7f, 3.5, [] (bool l, float d, float* x, int n, float& h, double& c) { runCurve (l, drive::Crush { d, 1.0, h, c }, x, n); } },
    { "Crush, counter beyond the hold", 0.7f, 40.0, [] (bool l, float d, float* x, int n, float& h, double& c) { runCurve (l, drive::Crush { d, 1.0, h, c }, x, n); } },
    { "Crush, 44.1 kHz", 0.7f, 3.0, [] (bool l, float d, float* x, int n, float& h, double& c) { runCurve (l, drive::Crush { d, 48000.0 / 44100.0, h, c }, x, n); } },
};

// A kick-like signal with, in some blocks, a run of NaNs, infinities, a huge and a tiny value.
std::vector<float> signalFor (int block, int n)
{
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = std::sin (0.37f * (float) (i + n + block)) * (float) ((i + block) % 5);
    if (block % 3 == 2)
    {
        const float specials[] { NAN, NAN, NAN, INFINITY, -INFINITY, 3.0e38f, 1.0e-40f, -0.0f };
        for (int i = 0; i < n && i < 8; ++i)
            x[(size_t) ((i * 7 + block) % n)] = specials[i];
    }
    return x;
}

TEST (DriveLanes, EveryCurveOverABlockIsThePerSampleCurve)
{
    // Blocks of every length around the lane count and the oversampler's chunks (partly filled
    // last groups of lanes), and longer than the lanes' parts, one after another so Crush's held
    // value and counter run on across them; at both code levels.
    std::vector<int> lengths;
    for (int n = 1; n <= 40; ++n)
        lengths.push_back (n);
    lengths.insert (lengths.end(), { 64, 65, 150, 32, 32 });
    for (const bool baseline : { false, true })
    {
        isa::forceBaseline (baseline);
        for (const auto& c : curveCases)
        {
            float heldLanes = 0.25f, heldEach = 0.25f;
            double countLanes = c.count, countEach = c.count;
            for (std::size_t b = 0; b < lengths.size(); ++b)
            {
                const int n = lengths[b];
                std::vector<float> lanes = signalFor ((int) b, n), each = lanes;
                isa::dispatch ([&] { c.run (true, c.d, lanes.data(), n, heldLanes, countLanes); });
                c.run (false, c.d, each.data(), n, heldEach, countEach);
                ASSERT_EQ (std::memcmp (lanes.data(), each.data(), sizeof (float) * (size_t) n), 0)
                    << c.name << ", block " << b << " of " << n << (baseline ? ", baseline code" : "");
                ASSERT_EQ (std::memcmp (&heldLanes, &heldEach, sizeof heldEach), 0) << c.name << ", block " << b;
                ASSERT_EQ (countLanes, countEach) << c.name << ", block " << b;
            }
        }
    }
    isa::forceBaseline (false);
}

} // namespace
} // namespace tw::test
