/*
 * Shows error and confirmation boxes, or answers them from a queue in test mode. Error and Confirm
 * both go through Show, which alone decides between a real box and the hook. The hook is one
 * process-wide object that holds the mode, the queued answers and the record of boxes, and the
 * static test methods pass straight through to it.
 */
#include "wizard/MessageBox.h"

#include "wizard/TestAnswers.h"

#include <QDebug>

namespace
{

TTestAnswers<QMessageBox::StandardButton, TMessageBox::TShown> &Hook()
{
    static TTestAnswers<QMessageBox::StandardButton, TMessageBox::TShown> hook;
    return hook;
}

} // namespace

void TMessageBox::Error(QWidget *parent, const QString &text)
{
    Show(parent, QMessageBox::Critical, QStringLiteral("Error"), text, QMessageBox::Ok,
         QMessageBox::Ok);
}

bool TMessageBox::Confirm(QWidget *parent, const QString &text)
{
    // Closing the box without a choice counts as No, since anything but Yes gives false.
    return Show(parent, QMessageBox::Question, QStringLiteral("Confirm"), text,
                QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

QMessageBox::StandardButton TMessageBox::Show(QWidget *parent, QMessageBox::Icon icon,
                                              const QString &title, const QString &text,
                                              QMessageBox::StandardButtons buttons,
                                              QMessageBox::StandardButton harmless)
{
    if (Hook().TestMode) {
        // Answer starts as the harmless button and stays so when nothing is queued: No for
        // Confirm, Ok for Error.
        TShown box{title, text, icon, buttons, harmless, false};
        box.Answered = Hook().Take(box.Answer);
        if (!box.Answered)
            qWarning().noquote() << "Unanswered message box:" << title << "-" << text;
        Hook().Record(box);
        return box.Answer;
    }

    QMessageBox box(icon, title, text, buttons, parent);
    // The real box preselects Yes where it is offered; the harmless button plays no part outside
    // test mode.
    box.setDefaultButton(buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void TMessageBox::SetTestMode(bool on)
{
    Hook().TestMode = on;
}

void TMessageBox::QueueAnswer(QMessageBox::StandardButton answer)
{
    Hook().Queue(answer);
}

const std::vector<TMessageBox::TShown> &TMessageBox::Shown()
{
    return Hook().Asked();
}

int TMessageBox::UnansweredCount()
{
    return Hook().Unanswered();
}

int TMessageBox::PendingAnswers()
{
    return Hook().Pending();
}

void TMessageBox::ResetTestHooks()
{
    Hook().Reset();
}
