#pragma once

#include <QObject>

#include <memory>
#include <mutex>
#include <thread>
#include <utility>

// Runs work on a thread of its own and hands the result to a window's thread for as long as
// the window lives. The threads are detached: a read that never ends (a pipe nobody writes)
// must not hold up quitting, as a thread pool would, which waits for its threads when the
// application ends.
class TThreadPost
{
  public:
    explicit TThreadPost(QObject *receiver) : shared_(std::make_shared<TShared>())
    {
        shared_->Receiver = receiver;
    }
    // A result that comes later is dropped; one already queued goes with the receiver.
    ~TThreadPost()
    {
        const std::lock_guard<std::mutex> lock(shared_->Lock);
        shared_->Receiver = nullptr;
    }
    TThreadPost(const TThreadPost &) = delete;
    TThreadPost &operator=(const TThreadPost &) = delete;

    // A function, callable from any thread, that hands done(result) to the receiver's thread.
    template <class Done> auto Deliverer(Done done) const
    {
        return [shared = shared_, done = std::move(done)](auto result) {
            const std::lock_guard<std::mutex> lock(shared->Lock);
            if (shared->Receiver)
                QMetaObject::invokeMethod(
                    shared->Receiver, [done, result = std::move(result)] { done(result); },
                    Qt::QueuedConnection);
        };
    }

    // done(work()) on the receiver's thread.
    template <class Work, class Done> void Run(Work work, Done done)
    {
        std::thread([work = std::move(work), deliver = Deliverer(std::move(done))] {
            deliver(work());
        }).detach();
    }

  private:
    struct TShared {
        std::mutex Lock;
        QObject *Receiver = nullptr;
    };
    std::shared_ptr<TShared> shared_;
};
