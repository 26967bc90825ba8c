/*
 * Checks the name a new processor reports to its host.
 */
#include "KasmoEchoProcessor.h"

#include <gtest/gtest.h>

TEST (ProcessorShell, PresentsItselfAsKasmoEcho)
{
    KasmoEchoProcessor p;
    EXPECT_EQ (p.getName(), "Kasmo Echo");
}
