#pragma once

namespace kasmo::halfBandDesign
{

// The framework's one 2x stage at its maximum quality, the same for its FIR
// and its IIR designs: half the transition widths of its standard quality,
// -90 dB going up and -75 dB coming down. Both of the engine's stages are
// built from these, so that they are the framework's filters exactly.
constexpr float transitionWidthUp = 0.05f;
constexpr float transitionWidthDown = 0.06f;
constexpr float stopbandUpDb = -90.0f;
constexpr float stopbandDownDb = -75.0f;

} // namespace kasmo::halfBandDesign
