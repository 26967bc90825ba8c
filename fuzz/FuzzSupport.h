#pragma once

#include <juce_core/juce_core.h>

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

/** Helpers shared by the fuzzers. */
namespace fuzzsupport
{

/** Stops the run with a message: libFuzzer keeps the input that got here. */
[[noreturn]] inline void fail (const juce::String& what)
{
    std::fprintf (stderr, "\nFUZZ CHECK FAILED: %s\n", what.toRawUTF8());
    std::abort();
}

inline void check (bool condition, const juce::String& what)
{
    if (! condition)
        fail (what);
}

/** The stack a secondary thread gets on macOS, where hosts load states and
    the update check runs its worker. Code that recurses once per level of its
    input overflows it long before an 8 MB main-thread stack, so a depth guard
    that lets deep text through shows up as a crash on small inputs. */
constexpr size_t secondaryThreadStackBytes = 512 * 1024;

/** Runs fn on a fresh thread with the given stack and waits for it. */
inline void runWithStack (size_t stackBytes, const std::function<void()>& fn)
{
    pthread_attr_t attributes;
    pthread_attr_init (&attributes);
    pthread_attr_setstacksize (&attributes, stackBytes);

    pthread_t thread;
    auto body = [] (void* f) -> void* {
        (*static_cast<const std::function<void()>*> (f))();
        return nullptr;
    };

    if (pthread_create (&thread, &attributes, body, const_cast<std::function<void()>*> (&fn)) != 0)
        fail ("no thread to run the input on");

    pthread_join (thread, nullptr);
    pthread_attr_destroy (&attributes);
}

} // namespace fuzzsupport
