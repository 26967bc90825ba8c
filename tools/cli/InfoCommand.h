#pragma once

#include <ostream>

/**
    `kasmo-echo info`: what the plug-in is and what a host sees of it, asked
    of a real processor: identity and version, the parameters, the latency and
    tail at a sample rate, and the channel layouts it accepts.
*/
class InfoCommand
{
public:
    static void run (double sampleRate, std::ostream& out);
};
