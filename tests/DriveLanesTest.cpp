// The drive's vector maths returns exactly the bits of the scalar library call it replaces, for
// every float.

#include "engine/AtanLanes.h"
#include "engine/CpuDispatch.h"
#include "engine/DriveCurves.h"
#include "support/EveryFloat.h"

#include <gtest/gtest.h>

#include <cmath>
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

TEST (DriveLanes, TapeOverABlockIsThePerSampleCurve)
{
    // Block lengths around the lane count, so partly filled last chunks are met too.
    for (int n = 1; n <= 40; ++n)
    {
        std::vector<float> lanes ((size_t) n), perSample ((size_t) n);
        for (int i = 0; i < n; ++i)
            lanes[(size_t) i] = perSample[(size_t) i] = std::sin (0.37f * (float) (i + n)) * (float) (i % 5);
        const drive::Tape tape { drive::inputGain (0.6f) };
        drive::applyCurve (tape, lanes.data(), n, 0.9f);
        drive::applyCurve<drive::Tape> (tape, perSample.data(), n, 0.9f);
        EXPECT_EQ (std::memcmp (lanes.data(), perSample.data(), sizeof (float) * (size_t) n), 0) << n;
    }
}

} // namespace
} // namespace tw::test
