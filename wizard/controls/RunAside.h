#pragma once

#include <QEventLoop>
#include <QObject>

#include <exception>
#include <functional>
#include <optional>
#include <thread>
#include <utility>

// Runs work on a thread of its own and waits for it in loop, on this thread, so that the
// windows paint and answer however long it takes (a records server that went silent, say);
// returns what work returned, or throws what it threw. Before each turn of the loop,
// keepInput tells whether the user's input waits until work ends; quitting the loop only
// starts such a turn. receiver, living on this thread, outlives the call.
template <class Work>
auto RunAside(QObject *receiver, QEventLoop &loop, Work work,
              const std::function<bool()> &keepInput = {}) -> decltype(work())
{
    using TResult = decltype(work());
    std::optional<TResult> result;
    std::exception_ptr failure;
    bool ended = false;
    std::thread worker([&] {
        std::optional<TResult> outcome;
        std::exception_ptr thrown;
        try {
            outcome.emplace(work());
        } catch (...) {
            thrown = std::current_exception();
        }
        // Handed over through the receiver's queue, behind whatever work posted to it.
        QMetaObject::invokeMethod(
            receiver,
            [&, outcome, thrown] {
                result = outcome;
                failure = thrown;
                ended = true;
                loop.quit();
            },
            Qt::QueuedConnection);
    });
    while (!ended)
        loop.exec(keepInput && keepInput() ? QEventLoop::ExcludeUserInputEvents
                                           : QEventLoop::AllEvents);
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
    return std::move(*result);
}
