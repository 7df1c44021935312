#pragma once

#include "core/serial_rule.h"
#include "platform/latest_worker.h"
#include "wizard/controls/ThreadPost.h"

#include <optional>
#include <string>

class QLabel;

// A label telling the serial a job's next board gets, read off the window's thread: it says
// "Reading…" at once and the line once the store answers, however long a shared database
// takes; of several requests, only the newest is read and shown.
class TNextSerialLine
{
  public:
    explicit TNextSerialLine(QLabel *label);
    void Show(const std::string &profile, const std::optional<TSerialRule> &rule);

  private:
    QLabel *label_;
    TLatestWorker worker_{1};
    TThreadPost post_;
    unsigned asked_ = 0;
};
