/*
 * Has NextSerialText run on a worker and hands its text back to the label.
 */
#include "NextSerialLine.h"

#include "job/recorded_upload.h"
#include "wizard/controls/TextBytes.h"

#include <QLabel>

TNextSerialLine::TNextSerialLine(QLabel *label) : label_(label), post_(label) {}

void TNextSerialLine::Show(const std::string &profile, const std::optional<TSerialRule> &rule)
{
    const unsigned asked = ++asked_;
    label_->setText(QStringLiteral("Reading…"));
    label_->setToolTip(QString());
    worker_.Post(0,
                 [profile, rule, deliver = post_.Deliverer([this, asked](const std::string &text) {
                     // With two requests out asked_ is 2, so a late answer carrying 1 is dropped
                     // instead of covering the newer text.
                     if (asked != asked_)
                         return;
                     label_->setText(BytesToText(text));
                     label_->setToolTip(BytesToText(text));
                 })] { deliver(NextSerialText(profile, rule)); });
}
