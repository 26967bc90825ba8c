// The factory bank. Every preset sets all fourteen parameters, in the order
// the host sees them, by the texts the window shows. Where a preset syncs to
// the tempo, its free time is the same note at 120 BPM, so that switching
// sync off keeps the feel. "warmdry" is the older design's switch: always On.
// Tone and Low Cut act on each echo that goes round the loop again, never on
// the first: a preset without feedback leaves them at their defaults.

#include "FactoryPresets.h"

#include <algorithm>

namespace kasmo
{

// The table is a local static, built on the first call, and C++ makes that safe when several
// threads call at once. It is const and lives until the program ends, so references and pointers
// into it, such as those find() returns, stay valid. When editing a row, count the settings: more
// than fourteen do not compile, but fewer do, and leave the remaining pointers null. The free
// times of synced rows follow from 500 ms per beat at 120 BPM: "1/8D" is 250 * 1.5 = 375 ms and
// "1/4D" is 500 * 1.5 = 750 ms.
const std::vector<FactoryPresets::Preset>& FactoryPresets::all()
{
    // One row per entry, laid out by hand.
    // clang-format off
    static const std::vector<Preset> bank {
        { "Default",
          "A fresh instance: a warm Tube echo at 375 ms with a few repeats, mixed in at 30%",
          { { { "time", "375 ms" }, { "sync", "Off" }, { "division", "1/8D" }, { "feedback", "40%" }, { "mix", "30%" },
              { "warmth", "30%" }, { "character", "Tube" }, { "tone", "6.5 kHz" }, { "lowcut", "100 Hz" }, { "wobble", "15%" },
              { "pingpong", "Off" }, { "output", "0.0 dB" }, { "drive", "Off" }, { "warmdry", "On" } } } },

        { "Slapback",
          "One tight tape repeat at 110 ms and no more: the fifties vocal and guitar slap",
          { { { "time", "110 ms" }, { "sync", "Off" }, { "division", "1/16" }, { "feedback", "0%" }, { "mix", "38%" },
              { "warmth", "30%" }, { "character", "Tape" }, { "tone", "6.5 kHz" }, { "lowcut", "100 Hz" }, { "wobble", "5%" },
              { "pingpong", "Off" }, { "output", "0.0 dB" }, { "drive", "Off" }, { "warmdry", "On" } } } },

        { "Rockabilly Double",
          "A quick 80 ms slap with a softer second repeat behind it, dark and a little driven",
          { { { "time", "80 ms" }, { "sync", "Off" }, { "division", "1/32" }, { "feedback", "30%" }, { "mix", "40%" },
              { "warmth", "45%" }, { "character", "Tape" }, { "tone", "3.8 kHz" }, { "lowcut", "180 Hz" }, { "wobble", "10%" },
              { "pingpong", "Off" }, { "output", "0.0 dB" }, { "drive", "Off" }, { "warmdry", "On" } } } },

        { "Quarter Note",
          "Repeats on every beat of the host's tempo, fading over a bar or two",
          { { { "time", "500 ms" }, { "sync", "On" }, { "division", "1/4" }, { "feedback", "35%" }, { "mix", "28%" },
              { "warmth", "25%" }, { "character", "Tube" }, { "tone", "6.0 kHz" }, { "lowcut", "120 Hz" }, { "wobble", "8%" },
              { "pingpong", "Off" }, { "output", "0.0 dB" }, { "drive", "Off" }, { "warmdry", "On" } } } },

        { "Dotted Eighth",
          "The dotted eighth against the beat that turns a picked line into a rolling pattern",
          { { { "time", "375 ms" }, { "sync", "On" }, { "division", "1/8D" }, { "feedback", "45%" }, { "mix", "32%" },
              { "warmth", "20%" }, { "character", "Tube" }, { "tone", "7.0 kHz" }, { "lowcut", "150 Hz" }, { "wobble", "5%" },
              { "pingpong", "Off" }, { "output", "0.0 dB" }, { "drive", "Off" }, { "warmdry", "On" } } } },

        { "Synced Ping-Pong",
          "Dotted eighths bouncing between left and right at the host's tempo",
          { { { "time", "375 ms" }, { "sync", "On" }, { "division", "1/8D" }, { "feedback", "60%" }, { "mix", "45%" },
              { "warmth", "30%" }, { "character", "Tube" }, { "tone", "6.5 kHz" }, { "lowcut", "100 Hz" }, { "wobble", "15%" },
              { "pingpong", "On" }, { "output", "0.0 dB" }, { "drive", "Off" }, { "warmdry", "On" } } } },

        { "Dub Ping-Pong",
          "Dark dotted quarters thrown from side to side at 95% feedback: ride the mix for dub throws",
          { { { "time", "750 ms" }, { "sync", "On" }, { "division", "1/4D" }, { "feedback", "95%" }, { "mix", "40%" },
              { "warmth", "50%" }, { "character", "Tape" }, { "tone", "2.2 kHz" }, { "lowcut", "300 Hz" }, { "wobble", "20%" },
              { "pingpong", "On" }, { "output", "-2.0 dB" }, { "drive", "Off" }, { "warmdry", "On" } } } },

        { "Tape Echo",
          "A worn tape machine: 340 ms repeats that darken and waver as they fade",
          { { { "time", "340 ms" }, { "sync", "Off" }, { "division", "1/8D" }, { "feedback", "50%" }, { "mix", "35%" },
              { "warmth", "45%" }, { "character", "Tape" }, { "tone", "4.2 kHz" }, { "lowcut", "110 Hz" }, { "wobble", "45%" },
              { "pingpong", "Off" }, { "output", "0.0 dB" }, { "drive", "Off" }, { "warmdry", "On" } } } },

        { "Tape Runaway",
          "Tape above 100% feedback: the repeats build up until the saturator holds them",
          { { { "time", "300 ms" }, { "sync", "Off" }, { "division", "1/8D" }, { "feedback", "105%" }, { "mix", "40%" },
              { "warmth", "70%" }, { "character", "Tape" }, { "tone", "5.0 kHz" }, { "lowcut", "100 Hz" }, { "wobble", "15%" },
              { "pingpong", "Off" }, { "output", "0.0 dB" }, { "drive", "Off" }, { "warmdry", "On" } } } },

        { "BBD Chorus",
          "A 22 ms bucket-brigade echo under heavy wobble: a dark, wide chorus",
          { { { "time", "22 ms" }, { "sync", "Off" }, { "division", "1/32" }, { "feedback", "15%" }, { "mix", "45%" },
              { "warmth", "35%" }, { "character", "BBD" }, { "tone", "5.5 kHz" }, { "lowcut", "150 Hz" }, { "wobble", "75%" },
              { "pingpong", "Off" }, { "output", "0.0 dB" }, { "drive", "Off" }, { "warmdry", "On" } } } },

        { "BBD Wobble",
          "Bucket-brigade repeats at 420 ms with the wobble all the way up: seasick and murky",
          { { { "time", "420 ms" }, { "sync", "Off" }, { "division", "1/8D" }, { "feedback", "55%" }, { "mix", "40%" },
              { "warmth", "50%" }, { "character", "BBD" }, { "tone", "6.5 kHz" }, { "lowcut", "100 Hz" }, { "wobble", "100%" },
              { "pingpong", "Off" }, { "output", "0.0 dB" }, { "drive", "Off" }, { "warmdry", "On" } } } },

        { "Iron Grit",
          "Iron saturation pushed hard inside the loop: every repeat comes back rougher",
          { { { "time", "190 ms" }, { "sync", "Off" }, { "division", "1/8D" }, { "feedback", "45%" }, { "mix", "30%" },
              { "warmth", "85%" }, { "character", "Iron" }, { "tone", "3.5 kHz" }, { "lowcut", "220 Hz" }, { "wobble", "10%" },
              { "pingpong", "Off" }, { "output", "-1.0 dB" }, { "drive", "Off" }, { "warmdry", "On" } } } },

        { "Tube Vocal",
          "A soft, warm Tube echo that sits behind a lead vocal, its lows cut to keep the voice clear",
          { { { "time", "280 ms" }, { "sync", "Off" }, { "division", "1/8D" }, { "feedback", "30%" }, { "mix", "22%" },
              { "warmth", "55%" }, { "character", "Tube" }, { "tone", "5.0 kHz" }, { "lowcut", "200 Hz" }, { "wobble", "10%" },
              { "pingpong", "Off" }, { "output", "0.0 dB" }, { "drive", "Off" }, { "warmdry", "On" } } } },

        { "Ambient Wash",
          "Long, dark ping-pong repeats that smear into a bed beneath the dry sound",
          { { { "time", "1.40 s" }, { "sync", "Off" }, { "division", "1/2D" }, { "feedback", "75%" }, { "mix", "45%" },
              { "warmth", "40%" }, { "character", "Tape" }, { "tone", "1.6 kHz" }, { "lowcut", "150 Hz" }, { "wobble", "35%" },
              { "pingpong", "On" }, { "output", "-1.0 dB" }, { "drive", "Off" }, { "warmdry", "On" } } } },

        { "Drive Only",
          "No echo at all (mix 0): Dry Drive's Tube saturation on the dry signal alone",
          { { { "time", "375 ms" }, { "sync", "Off" }, { "division", "1/8D" }, { "feedback", "40%" }, { "mix", "0%" },
              { "warmth", "30%" }, { "character", "Tube" }, { "tone", "6.5 kHz" }, { "lowcut", "100 Hz" }, { "wobble", "15%" },
              { "pingpong", "Off" }, { "output", "0.0 dB" }, { "drive", "60%" }, { "warmdry", "On" } } } },

        { "Iron Drive",
          "Dry Drive through Iron at 80% under a gritty 250 ms echo",
          { { { "time", "250 ms" }, { "sync", "Off" }, { "division", "1/8D" }, { "feedback", "35%" }, { "mix", "30%" },
              { "warmth", "60%" }, { "character", "Iron" }, { "tone", "6.5 kHz" }, { "lowcut", "100 Hz" }, { "wobble", "15%" },
              { "pingpong", "Off" }, { "output", "0.0 dB" }, { "drive", "80%" }, { "warmdry", "On" } } } },
    };
    // clang-format on

    return bank;
}

// A linear search in bank order, so the first match would win if two names differed only in case.
// No preset has an empty name, so an empty or blank request gives null.
const FactoryPresets::Preset* FactoryPresets::find (const juce::String& name)
{
    // Only the requested name is trimmed: " tape echo " finds "Tape Echo", but a bank name written
    // with outer spaces could never match.
    const auto wanted = name.trim();

    // The loop variable has to be a reference, because its address is returned: a copy would be
    // gone once the function ends.
    for (const auto& preset : all())
        if (wanted.equalsIgnoreCase (preset.name))
            return &preset;

    return nullptr;
}

// The lookup that the three methods below share. The ID has to match exactly, letter case
// included. The processor keeps ownership of the result, which is valid only as long as the
// processor is; it can be changed through the pointer although the processor is passed as const.
juce::RangedAudioParameter* FactoryPresets::findParameter (const juce::AudioProcessor& processor, const juce::String& parameterId)
{
    // The list holds pointers to JUCE's base parameter class, which does not offer the string ID
    // used here, so each is cast first. Parameters of another kind give null in the cast and are
    // passed over.
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (ranged->getParameterID() == parameterId)
                return ranged;

    return nullptr;
}

// Turns the preset's texts into values without changing the processor. Each result is stored at
// the parameter's own index, so the order of settings in a row does not affect it; if a row named
// one parameter twice, the later text would win.
KasmoEchoProcessor::ParameterValues FactoryPresets::valuesFor (const Preset& preset, const juce::AudioProcessor& processor)
{
    const auto& params = processor.getParameters();
    // One entry for every parameter of the processor, not for every setting, so that a parameter's
    // index is always within range. Entries that no setting reaches keep their initial state,
    // which stands for "not set".
    KasmoEchoProcessor::ParameterValues values (static_cast<size_t> (params.size()));

    // A setting whose ID the processor lacks is skipped without a sign here; applyTo() is where
    // that is reported. The text goes through the parameter's own rule and comes out normalised,
    // so "105%" for feedback is stored as a position in that parameter's range, not as 1.05.
    for (const auto& setting : preset.settings)
        if (auto* parameter = findParameter (processor, setting.parameterId))
            values[static_cast<size_t> (parameter->getParameterIndex())] = parameter->getValueForText (setting.text);

    return values;
}

// Works out the whole set of values first and then hands it over with the name in a single call,
// so no text is read while parameters are already changing.
bool FactoryPresets::applyTo (const Preset& preset, KasmoEchoProcessor& processor)
{
    const auto values = valuesFor (preset, processor);
    processor.applyPreset (preset.name, values);
    // Looks the IDs up again, because valuesFor() does not tell which it skipped. The result says
    // only whether every parameter exists: false does not mean that nothing was applied, and the
    // values are not read back.
    return std::all_of (preset.settings.begin(), preset.settings.end(),
                        [&processor] (const Setting& setting) { return findParameter (processor, setting.parameterId) != nullptr; });
}

// Reads the parameters' defaults, not their current values, so the result is the same whatever the
// user has set in the meantime. A preset that matches the defaults throughout gives an empty list.
// The returned settings are copies that still point to the preset's own character strings, which
// for the bank are literals and outlive any caller.
std::vector<FactoryPresets::Setting> FactoryPresets::differencesFromDefaults (const Preset& preset, const juce::AudioProcessor& processor)
{
    std::vector<Setting> differences;

    for (const auto& setting : preset.settings)
    {
        const auto* parameter = findParameter (processor, setting.parameterId);

        // Without the parameter there is no default to compare with, so the setting can be called
        // neither equal nor different.
        if (parameter == nullptr)
            continue;

        // Both values are normalised, as getText() below expects them.
        const auto defaultValue = parameter->getDefaultValue();
        const auto value = parameter->getValueForText (setting.text);

        // Compared as text because a value read from a rounded text may differ from the stored
        // default in its last digits. Two values that both show as "30%" count as equal here,
        // where comparing the floats could list a difference no user can see. Sending the
        // setting's text through the parameter and back also evens out spelling, so a row need not
        // be written exactly as the parameter formats it.
        if (parameter->getText (value, 0) != parameter->getText (defaultValue, 0))
            differences.push_back (setting);
    }

    return differences;
}

} // namespace kasmo
