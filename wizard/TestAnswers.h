#pragma once

#include <deque>
#include <vector>

// What a test has queued for the boxes and dialogs the wizard would show, and a record of
// each one that was asked. In test mode nothing is shown, so that no test hangs on an
// invisible modal window; Shown must have a bool Answered.
template <typename Answer, typename Shown> class TTestAnswers
{
  public:
    bool TestMode = false;

    void Queue(Answer answer) { answers_.push_back(std::move(answer)); }

    // Takes the next queued answer into answer; false when the test queued none.
    bool Take(Answer &answer)
    {
        if (answers_.empty())
            return false;
        answer = std::move(answers_.front());
        answers_.pop_front();
        return true;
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
