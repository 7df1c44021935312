#pragma once

#include "wizard/controls/TestAnswers.h"

#include <QMessageBox>
#include <QString>

class QWidget;

// One message box as a test saw it.
struct TShownBox {
    QString Title;
    QString Text;
    QMessageBox::Icon Icon;
    QMessageBox::StandardButtons Buttons;
    QMessageBox::StandardButton Answer;
    bool Answered;
};

// The wizard's error and confirmation boxes. In test mode no box is shown: each box takes the
// next queued answer and is recorded, so a test can answer it and read what it said. A box
// that finds no queued answer is recorded as unanswered (the test fixture fails on it) and
// takes the harmless answer, so a test never hangs on an invisible modal box.
class TMessageBox : public TTestAnswers<QMessageBox::StandardButton, TShownBox>
{
  public:
    // Titled "Error", error icon, one "OK" button.
    static void Error(QWidget *parent, const QString &text);
    // Titled "Confirm", question icon, Yes and No; true when the answer is Yes.
    static bool Confirm(QWidget *parent, const QString &text);

    static void QueueAnswer(QMessageBox::StandardButton answer) { Queue(answer); }

  private:
    static QMessageBox::StandardButton Show(QWidget *parent, QMessageBox::Icon icon,
                                            const QString &title, const QString &text,
                                            QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton harmless);
};
