/*
 * Reads the step pattern out of the parameter tree in two stages: a PatternSource finds the values
 * by id once, then patternFromState loads them by index, converting the steps, length and rate to
 * integers. The order of patternIds is what ties the two together.
 */
#include "plugin/PatternReader.h"

namespace tw
{
namespace
{

// "step1" ... "step16", then the four pattern settings, in the order patternFromState reads them.
constexpr const char* patternIds[] { "step1",  "step2",  "step3",  "step4",  "step5",  "step6",  "step7",
                                     "step8",  "step9",  "step10", "step11", "step12", "step13", "step14",
                                     "step15", "step16", "seq_len", "seq_rate", "seq_swing", "seq_human" };

} // namespace

PatternSource::PatternSource (const juce::AudioProcessorValueTreeState& state)
    : reader (state, patternIds, std::size (patternIds)) {}

Pattern patternFromState (const PatternSource& source) noexcept
{
    const auto& r = source.reader;
    Pattern p;
    for (size_t i = 0; i < p.steps.size(); ++i)
        ParameterReader::convert (r.raw (i), p.steps[i]);

    ParameterReader::convert (r.raw (16), p.length);
    // A length outside 1 to 16 is pulled to the nearer end; the rate is passed on unchecked.
    p.length = juce::jlimit (1, 16, p.length);
    ParameterReader::convert (r.raw (17), p.rate);
    p.swing = r.raw (18);
    p.humanize = r.raw (19);
    return p;
}

Pattern patternFromState (const juce::AudioProcessorValueTreeState& state)
{
    // The temporary source lasts until the call returns, and the pattern keeps no reference to it.
    return patternFromState (PatternSource (state));
}

} // namespace tw
