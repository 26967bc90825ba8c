// kasmo-echo: the echo from the command line. See CommandLine.h.

#include "CommandLine.h"

#include <juce_events/juce_events.h>

#include <csignal>
#include <iostream>

int main (int argc, char** argv)
{
    // A write beyond a file-size limit then fails like a full disk, with a
    // message and the temporary file removed, instead of killing the process.
    std::signal (SIGXFSZ, SIG_IGN);

    // The message manager lets snapshot and demo build an editor and draw
    // pictures without a display.
    const juce::ScopedJuceInitialiser_GUI juce;
    return kasmo::cli::CommandLine::run (argc, argv, std::cout, std::cerr);
}
