#pragma once

#include "support/EngineTestSupport.h"

#include <functional>
#include <ostream>
#include <vector>

namespace enginetest
{

/**
    One way a host drives the plug-in over a short render: the layout, the
    preparation, the blocks, and the parameters, tempo and bypass changing
    along the way. The table of them is shared by the capture of the
    engine's output and by the comparison of the compiled echo loops with the
    reference one.
*/
struct CaptureScenario
{
    /** What the host does at a moment of the render: sets a parameter (by its
        ID) or, with the two names that are no parameter's, bypasses the
        plug-in ("bypass": 1 on, 0 off) or changes the play head's tempo
        ("tempo", in BPM). Changes at time 0 are made before preparing; later
        ones before the first host block that starts at or after them. */
    struct Change
    {
        double seconds;
        const char* what;
        float value;
    };

    const char* name;
    double rate;
    /** The buses' channel counts. */
    int inputs, outputs;
    /** The block size given to prepareToPlay, and the host's blocks. */
    int preparedBlock, hostBlock;
    /** The length of the render. */
    double seconds;
    /** The play head's tempo; 0 for no play head at all. */
    double bpm;
    std::vector<Change> changes;
    /** Whether some of the loop's reads come closer behind its writes than
        one of its stretches is long, so that it must split stretches: the
        comparison with the reference loop checks that they do. */
    bool splitsStretches = false;

    /** Every scenario of the capture. */
    static const std::vector<CaptureScenario>& all();

    /** Seeded noise bursts under Hann envelopes, with a click after each and
        silence between them, so that the echoes and their tails are heard on
        their own; every channel (as many as the wider bus) has its own seed. */
    juce::AudioBuffer<float> testSignal() const;

    /** The host's side of the render, on a processor whose layout is set:
        installs the play head, makes the changes at time 0, calls prepare,
        then calls block (start, numSamples, bypassed) for every host block,
        with the changes due before it made. Returns false if a change lies
        beyond the end of the render. */
    bool play (KasmoEchoProcessor& p, const std::function<void()>& prepare,
               const std::function<void (int start, int numSamples, bool bypassed)>& block) const;
};

void PrintTo (const CaptureScenario& s, std::ostream* out);

} // namespace enginetest
