#pragma once

#include "EchoEngine.h"
#include "ReferenceEchoLoop.h"

namespace kasmo
{

/**
    The engine with the reference loop (ReferenceEchoLoop, written sample by
    sample) in place of the loops compiled into the plug-in: everything else,
    the 2x stages, the dry path and the output stage, is the engine's own.
    Test code only.
*/
class ReferenceEchoEngine : public EchoEngine
{
public:
    /** EchoEngine::process(), with the reference loop. */
    Published process (juce::AudioBuffer<float>& buffer, const EchoSettings& settings) noexcept
    {
        return EchoEngine::process (buffer, settings, &ReferenceEchoLoop::run);
    }
};

} // namespace kasmo
