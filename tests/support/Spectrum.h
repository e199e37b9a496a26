#pragma once

// Magnitude spectra of rendered signals, for measurements that span many frequencies at once.

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <vector>

namespace tw::test
{

// |DFT| of x[from, from + 2^order) (zero-padded past the end, no window): 2^(order-1) + 1 bins,
// bin k at k x sampleRate / 2^order.
inline std::vector<float> magnitudeSpectrum (const std::vector<float>& x, int order, size_t from = 0)
{
    const size_t n = (size_t) 1 << order;
    std::vector<float> work (2 * n, 0.0f);
    if (from < x.size())
        std::copy (x.begin() + (std::ptrdiff_t) from, x.begin() + (std::ptrdiff_t) std::min (x.size(), from + n), work.begin());
    juce::dsp::FFT (order).performFrequencyOnlyForwardTransform (work.data());
    work.resize (n / 2 + 1);
    return work;
}

} // namespace tw::test
