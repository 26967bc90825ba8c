#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

namespace testsupport
{

/** Runs fn on a thread of its own and waits for it at most the limit. True
    when it returned in time; otherwise the thread is left running (a reader
    stuck in a loop cannot be stopped), the test fails on the false and
    ctest's own limit ends the process. */
inline bool finishesWithin (std::chrono::milliseconds limit, std::function<void()> fn)
{
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();

    std::thread ([done, body = std::move (fn)] {
        body();
        done->set_value();
    }).detach();

    return finished.wait_for (limit) == std::future_status::ready;
}

} // namespace testsupport
