/*
 * Splits one assignment into an ID and a value, and later turns the value into a normalised number
 * for a processor's parameter. The constructor checks only for the "=", so an unknown ID or an
 * unreadable value comes to light in applyTo. That method finds the parameter, lets its type
 * choose the reader, and sets the result last, once nothing is left to refuse.
 */
#include "ParameterAssignment.h"

#include "AmountValue.h"
#include "ChoiceValue.h"
#include "CommandError.h"
#include "NearestName.h"
#include "SwitchValue.h"

namespace kasmo::cli
{
namespace
{
// The ID must match exactly, upper and lower case included. Null means that no ranged parameter
// has it.
juce::RangedAudioParameter* parameterWithId (const juce::AudioProcessor& processor, const juce::String& id)
{
    for (auto* candidate : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (candidate))
            if (ranged->getParameterID() == id)
                return ranged;

    return nullptr;
}

/** "no parameter "colour" (the IDs are time, sync, ...)", with the nearest ID. */
std::string noParameter (const juce::AudioProcessor& processor, const juce::String& id)
{
    std::vector<std::string> ids;
    juce::StringArray all;

    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
        {
            ids.push_back (withId->getParameterID().toStdString());
            all.add (withId->getParameterID());
        }

    return "no parameter \"" + id.toStdString() + "\"" + NearestName::suggestion (id.toStdString(), ids) + " (the IDs are "
           + all.joinIntoString (", ").toStdString() + ")";
}

/** The normalised value a text gives a parameter, read as its kind reads it. */
float normalisedValue (juce::RangedAudioParameter& parameter, const juce::String& id, const juce::String& value)
{
    // The type tests come before the amount reader because that one takes whatever is left. A
    // further kind with a reading of its own needs its test above the last return.
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter))
        return ChoiceValue::read (*choice, id, value);

    if (dynamic_cast<juce::AudioParameterBool*> (&parameter) != nullptr)
        return SwitchValue::read (value);

    return AmountValue::read (parameter, id, value);
}
} // namespace

ParameterAssignment::ParameterAssignment (const juce::String& assignment)
{
    if (! assignment.containsChar ('='))
        throw CommandError (("--set " + assignment + ": write ID=VALUE, e.g. --set time=750").toStdString(), CommandError::usage);

    // Only the first "=" splits: "a=b=c" gives the ID "a" and the value "b=c". "time=" passes here
    // with an empty value, which is left to the reader in applyTo.
    id = assignment.upToFirstOccurrenceOf ("=", false, false).trim();
    value = assignment.fromFirstOccurrenceOf ("=", false, false).trim();
}

void ParameterAssignment::applyTo (juce::AudioProcessor& processor) const
{
    // Built from the trimmed parts, so "time = 750" is quoted as "--set time=750: ".
    const auto said = "--set " + (id + "=" + value).toStdString() + ": ";
    auto* parameter = parameterWithId (processor, id);

    if (parameter == nullptr)
        throw CommandError (said + noParameter (processor, id), CommandError::usage);

    float normalised = 0.0f;

    try
    {
        normalised = normalisedValue (*parameter, id, value);
    }
    catch (const CommandError& refusal)
    {
        // The readers' messages do not quote the whole assignment, so it is put in front here;
        // with several --set options the user sees which one failed.
        throw CommandError (said + refusal.what(), CommandError::usage);
    }

    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (normalised);
    parameter->endChangeGesture();
}

} // namespace kasmo::cli
