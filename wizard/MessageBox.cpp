#include "wizard/MessageBox.h"

#include <QDebug>

#include <deque>

namespace {

struct THook {
    bool testMode = false;
    std::deque<QMessageBox::StandardButton> answers;
    std::vector<TMessageBox::TShown> shown;
};

THook &Hook()
{
    static THook hook;
    return hook;
}

}

void TMessageBox::Error(QWidget *parent, const QString &text)
{
    Show(parent, QMessageBox::Critical, QStringLiteral("Error"), text, QMessageBox::Ok,
         QMessageBox::Ok);
}

bool TMessageBox::Confirm(QWidget *parent, const QString &text)
{
    return Show(parent, QMessageBox::Question, QStringLiteral("Confirm"), text,
                QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes;
}

QMessageBox::StandardButton TMessageBox::Show(QWidget *parent, QMessageBox::Icon icon,
                                              const QString &title, const QString &text,
                                              QMessageBox::StandardButtons buttons,
                                              QMessageBox::StandardButton harmless)
{
    THook &hook = Hook();
    if (hook.testMode) {
        TShown box{title, text, icon, buttons, harmless, false};
        if (hook.answers.empty()) {
            qWarning().noquote() << "Unanswered message box:" << title << "-" << text;
        } else {
            box.Answer = hook.answers.front();
            box.Answered = true;
            hook.answers.pop_front();
        }
        hook.shown.push_back(box);
        return box.Answer;
    }

    QMessageBox box(icon, title, text, buttons, parent);
    box.setDefaultButton(buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void TMessageBox::SetTestMode(bool on)
{
    Hook().testMode = on;
}

void TMessageBox::QueueAnswer(QMessageBox::StandardButton answer)
{
    Hook().answers.push_back(answer);
}

const std::vector<TMessageBox::TShown> &TMessageBox::Shown()
{
    return Hook().shown;
}

int TMessageBox::UnansweredCount()
{
    int count = 0;
    for (const TShown &box : Hook().shown)
        count += box.Answered ? 0 : 1;
    return count;
}

int TMessageBox::PendingAnswers()
{
    return static_cast<int>(Hook().answers.size());
}

void TMessageBox::ResetTestHooks()
{
    Hook().answers.clear();
    Hook().shown.clear();
}
