#pragma once

#include <deque>
#include <optional>
#include <vector>

// What a test has queued for the boxes and dialogs the wizard would show, and a record of
// each one that was asked. In test mode nothing is shown, so that no test hangs on an
// invisible modal window; Shown must have a bool Answered.
template <typename Answer, typename Shown>
class TTestAnswers {
public:
    bool TestMode = false;

    void Queue(Answer answer) { answers_.push_back(std::move(answer)); }

    // The next queued answer, or nothing when the test queued none.
    std::optional<Answer> Take()
    {
        if (answers_.empty())
            return std::nullopt;
        std::optional<Answer> answer(std::move(answers_.front()));
        answers_.pop_front();
        return answer;
    }

    void Record(Shown shown) { shown_.push_back(std::move(shown)); }
    const std::vector<Shown> &Asked() const { return shown_; }

    int Unanswered() const
    {
        int count = 0;
        for (const Shown &shown : shown_)
            count += shown.Answered ? 0 : 1;
        return count;
    }

    int Pending() const { return static_cast<int>(answers_.size()); }

    void Reset()
    {
        answers_.clear();
        shown_.clear();
    }

private:
    std::deque<Answer> answers_;
    std::vector<Shown> shown_;
};
