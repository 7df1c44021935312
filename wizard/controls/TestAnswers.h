#pragma once

#include <deque>
#include <vector>

// What a test has queued for the boxes or dialogs of one kind that the wizard would show,
// and a record of each one that was asked. In test mode nothing is shown, so that no test
// hangs on an invisible modal window. TRecord must have a bool Answered.
template <typename TAnswer, typename TRecord> class TTestAnswers
{
  public:
    using TShown = TRecord;

    static void SetTestMode(bool on) { State().testMode = on; }
    static bool TestMode() { return State().testMode; }

    static void Queue(TAnswer answer) { State().answers.push_back(std::move(answer)); }

    // Takes the next queued answer into answer; false when the test queued none.
    static bool Take(TAnswer &answer)
    {
        auto &answers = State().answers;
        if (answers.empty())
            return false;
        answer = std::move(answers.front());
        answers.pop_front();
        return true;
    }

    static void Note(TRecord shown) { State().shown.push_back(std::move(shown)); }
    static const std::vector<TRecord> &Shown() { return State().shown; }

    static int UnansweredCount()
    {
        int count = 0;
        for (const TRecord &shown : State().shown)
            count += shown.Answered ? 0 : 1;
        return count;
    }

    static int PendingAnswers() { return static_cast<int>(State().answers.size()); }

    static void ResetTestHooks()
    {
        State().answers.clear();
        State().shown.clear();
    }

  private:
    struct TState {
        bool testMode = false;
        std::deque<TAnswer> answers;
        std::vector<TRecord> shown;
    };

    static TState &State()
    {
        static TState state;
        return state;
    }
};
