#pragma once

#include "Warmth.h"

namespace kasmo
{

/**
    What the echo engine is asked to do for one chunk: plain numbers in the
    parameters' natural units, read once per chunk from the parameters and
    the host (the tempo of a synced delay is already in delayMs). The engine
    never reads a parameter or asks the host anything itself.
*/
struct EchoSettings
{
    /** The delay time, free or from the tempo: 1 to 2000 ms. */
    float delayMs = 375.0f;
    /** 0 to 1.1: above 1 the repeats grow until the saturator holds them. */
    float feedback = 0.4f;
    /** 0 (dry only) to 1 (echoes only), under the equal-power law. */
    float mix = 0.3f;
    /** The saturator's amount, 0 to 1. */
    float warmth = 0.3f;
    /** A Warmth::Character; a number that is none counts as the nearest. */
    int character = Warmth::tube;
    float toneHz = 6500.0f;
    float lowCutHz = 100.0f;
    /** 0 to 1. */
    float wobble = 0.15f;
    bool pingPong = false;
    float outputDb = 0.0f;
    /** Dry Drive, 0 (off) to 1. */
    float drive = 0.0f;
};

} // namespace kasmo
