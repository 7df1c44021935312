/*
 * Error and Confirm both go through Show, which either runs a modal box or, in test mode, answers
 * from the queue and records the box without showing anything. The harmless button they pass is
 * what a test gets when its queue is empty.
 */
#include "wizard/controls/MessageBox.h"

#include <QDebug>

void TMessageBox::Error(QWidget *parent, const QString &text)
{
    Show(parent, QMessageBox::Critical, QStringLiteral("Error"), text, QMessageBox::Ok,
         QMessageBox::Ok);
}

bool TMessageBox::Confirm(QWidget *parent, const QString &text)
{
    return Show(parent, QMessageBox::Question, QStringLiteral("Confirm"), text,
                QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

QMessageBox::StandardButton TMessageBox::Show(QWidget *parent, QMessageBox::Icon icon,
                                              const QString &title, const QString &text,
                                              QMessageBox::StandardButtons buttons,
                                              QMessageBox::StandardButton harmless)
{
    if (TestMode()) {
        // Answer starts as the harmless button and Take leaves it alone when the queue is empty,
        // so an unanswered Confirm returns false.
        TShown box{title, text, icon, buttons, harmless, false};
        box.Answered = Take(box.Answer);
        if (!box.Answered)
            qWarning().noquote() << "Unanswered message box:" << title << "-" << text;
        Note(box);
        return box.Answer;
    }

    QMessageBox box(icon, title, text, buttons, parent);
    box.setDefaultButton(buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}
