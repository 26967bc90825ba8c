#pragma once

#include "ParsedCommand.h"
#include <juce_core/juce_core.h>

#include <memory>
#include <ostream>

namespace kasmo::cli
{

/**
    `kasmo-echo demo OUTDIR`: a short synthesised phrase through five settings
    that show what the echo does, as sound files and pictures.

    Writes dry.wav, and for each setting a 24-bit WAV of the render and a PNG
    of its waveforms and spectrogram. Each file is written atomically.
    Message thread (it draws with JUCE's graphics).
*/
class DemoCommand
{
public:
    /** The sample rate of the demo's files. */
    static constexpr double sampleRate = 48000.0;

    static void run (const juce::File& folder, std::ostream& out);

    /** Adds the command and its options to the program's parser; its action
        runs it with the values given. */
    static std::unique_ptr<ParsedCommand> addTo (CLI::App& program);
};

} // namespace kasmo::cli
