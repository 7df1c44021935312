#pragma once

#include <QMessageBox>
#include <QString>

#include <vector>

class QWidget;

// The wizard's error and confirmation boxes. In test mode no box is shown: each box takes the
// next queued answer and is recorded, so a test can answer it and read what it said. A box
// that finds no queued answer is recorded as unanswered (the test fixture fails on it) and
// takes the harmless answer, so a test never hangs on an invisible modal box.
class TMessageBox
{
  public:
    // Titled "Error", error icon, one "OK" button.
    static void Error(QWidget *parent, const QString &text);
    // Titled "Confirm", question icon, Yes and No; true when the answer is Yes.
    static bool Confirm(QWidget *parent, const QString &text);

    struct TShown {
        QString Title;
        QString Text;
        QMessageBox::Icon Icon;
        QMessageBox::StandardButtons Buttons;
        QMessageBox::StandardButton Answer;
        bool Answered;
    };

    static void SetTestMode(bool on);
    static void QueueAnswer(QMessageBox::StandardButton answer);
    static const std::vector<TShown> &Shown();
    static int UnansweredCount();
    static int PendingAnswers();
    static void ResetTestHooks();

  private:
    static QMessageBox::StandardButton Show(QWidget *parent, QMessageBox::Icon icon,
                                            const QString &title, const QString &text,
                                            QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton harmless);
};
