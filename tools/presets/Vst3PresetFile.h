#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/**
    Kasmo Echo's VST3 preset files (.vstpreset), in the standard layout that
    VST3 hosts read:

    | offset    | size | content                                                |
    |-----------|------|--------------------------------------------------------|
    | 0         | 4    | "VST3"                                                 |
    | 4         | 4    | format version 1                                       |
    | 8         | 32   | the processor component's class ID, 32 hex digits      |
    | 40        | 8    | offset of the chunk list                               |
    | 48        | n    | the component's state                                  |
    | 48 + n    | 8    | "List" and the number of entries, 1                    |
    | 56 + n    | 20   | the entry "Comp": the state's offset (48) and size (n) |

    All numbers are little-endian. The component state is what the
    plug-in's VST3 build hands a host that saves it: the processor's own
    saved state followed by the framework's private data (the host bypass,
    here off), so a host loads it as it loads a state it saved itself.

    May allocate; any thread but the audio thread.
*/
class Vst3PresetFile
{
public:
    static constexpr int headerSize = 48;
    static constexpr int formatVersion = 1;
    static constexpr int classIdLength = 32;

    /** The class ID of the VST3 build's processor component, as the file
        carries it: the framework forms it from two words of its own and the
        manufacturer and plug-in codes ("Mrwf", "Ksmo"). */
    static juce::String componentClassId();

    /** The state the VST3 build's component saves for the processor's
        current parameters: the processor's state, then the framework's
        private data with the host bypass off. */
    static juce::MemoryBlock componentState (juce::AudioProcessor& processor);

    /** A whole .vstpreset file holding the given component state. */
    static juce::MemoryBlock create (const juce::MemoryBlock& componentState);
};
