#include "WizardFixture.h"

#include "formats/catalogue.h"
#include "job/loader_command.h"
#include "platform/paths.h"
#include "wizard/Shell.h"
#include "wizard/controls/Application.h"
#include "wizard/controls/Banner.h"
#include "wizard/controls/Controls.h"
#include "wizard/controls/FileDialog.h"
#include "wizard/controls/HelpViewer.h"
#include "wizard/controls/MessageBox.h"
#include "wizard/windows/AboutUnit.h"
#include "wizard/windows/MainUnit.h"
#include "wizard/windows/WindowChain.h"
#include "wizard/windows/WizardForm.h"
#include "wizard/windows/scr_2.h"
#include "wizard/windows/scr_3.h"
#include "wizard/windows/scr_5.h"
#include "wizard/windows/scr_6.h"
#include "wizard/windows/scr_7.h"
#include "wizard/windows/scr_8.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBrowser>
#include <QtTest>

#include <stdexcept>

namespace
{

// A handler that fails the way file and INI errors do.
class TFailingHandler : public QObject
{
  public:
    void Click() { throw std::runtime_error("Cannot create file job.zvp"); }

  protected:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::User)
            throw std::runtime_error("Error in an event handler");
        return QObject::event(event);
    }
};

// The button that asks the quit question: "Exit" on the upload window, "Cancel" elsewhere.
QPushButton *QuitButton(TWizardForm *form)
{
    return Button(form, form == st7_screen7 ? "Button2" : "Button1");
}

} // namespace

// Leaving the wizard, by its buttons or the title bar, and a handler's fault on the way.
class TestQuitting : public QObject
{
    Q_OBJECT

  private slots:
    void init() { fixture_.Start(); }
    void cleanup() { fixture_.Stop(); }

    void quitButtonAsksAndNoKeepsTheWindow_data() { AddWindowRows(); }
    void quitButtonAsksAndNoKeepsTheWindow()
    {
        QFETCH(int, index);
        TWizardForm *form = ChainOfWindows().at(index);
        ShowOnly(form);

        TMessageBox::QueueAnswer(QMessageBox::No);
        QTest::mouseClick(QuitButton(form), Qt::LeftButton);
        QCOMPARE(TMessageBox::Shown().size(), size_t(1));
        const TMessageBox::TShown &box = TMessageBox::Shown().front();
        QCOMPARE(box.Title, QStringLiteral("Confirm"));
        QCOMPARE(box.Text, QStringLiteral("Are you sure you want to quit ?"));
        QCOMPARE(box.Icon, QMessageBox::Question);
        QCOMPARE(box.Buttons, QMessageBox::Yes | QMessageBox::No);
        QVERIFY(!TApplication::Instance()->Terminated());
        QCOMPARE(VisibleWizardWindows(), QList<TWizardForm *>{form});

        TMessageBox::QueueAnswer(QMessageBox::Yes);
        QTest::mouseClick(QuitButton(form), Qt::LeftButton);
        QVERIFY(TApplication::Instance()->Terminated());
    }

    void titleBarCloseAsksTheSameQuestion_data() { AddWindowRows(); }
    void titleBarCloseAsksTheSameQuestion()
    {
        QFETCH(int, index);
        TWizardForm *form = ChainOfWindows().at(index);
        ShowOnly(form);

        TMessageBox::QueueAnswer(QMessageBox::No);
        QVERIFY(!form->close());
        QVERIFY(form->isVisible());
        QCOMPARE(TMessageBox::Shown().back().Text,
                 QStringLiteral("Are you sure you want to quit ?"));
        QVERIFY(!TApplication::Instance()->Terminated());

        TMessageBox::QueueAnswer(QMessageBox::Yes);
        QVERIFY(form->close());
        QVERIFY(TApplication::Instance()->Terminated());
    }

    void yesEndsTheEventLoop()
    {
        QObject guard;
        QTimer::singleShot(0, &guard, [] {
            TMessageBox::QueueAnswer(QMessageBox::Yes);
            QTest::mouseClick(Button(st7_screen1, "Button1"), Qt::LeftButton);
        });
        QTimer::singleShot(5000, &guard, [] { QCoreApplication::exit(99); });
        const int code = QCoreApplication::exec();
        QCOMPARE(code, 0);
        QVERIFY(TApplication::Instance()->Terminated());
    }

    void exceptionInAHandlerIsShownAndTheLoopGoesOn()
    {
        TFailingHandler handler;
        QPushButton button;
        ConnectHandler(&button, &QPushButton::clicked, &handler, &TFailingHandler::Click);
        TMessageBox::QueueAnswer(QMessageBox::Ok);
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(TMessageBox::Shown().back().Text, QStringLiteral("Cannot create file job.zvp"));
        QCOMPARE(TMessageBox::Shown().back().Title, QStringLiteral("Error"));

        TMessageBox::QueueAnswer(QMessageBox::Ok);
        QCoreApplication::postEvent(&handler, new QEvent(QEvent::User));
        bool later = false;
        QTimer::singleShot(0, [&later] { later = true; });
        QTRY_VERIFY(later);
        QCOMPARE(TMessageBox::Shown().size(), size_t(2));
        QCOMPARE(TMessageBox::Shown().back().Text, QStringLiteral("Error in an event handler"));
        QCOMPARE(VisibleWizardWindows(), QList<TWizardForm *>{st7_screen1});
    }

  private:
    TWizardFixture fixture_;
};

ZV_WINDOW_TEST_MAIN(TestQuitting)

#include "test_quitting.moc"
