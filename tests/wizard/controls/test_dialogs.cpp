/*
 * Checks the message boxes and file dialogs through their test hooks, so that no user is needed. A
 * test queues file names and answers, makes one call that uses them up in order, then compares the
 * result with what the hooks recorded. The queues, records and counts are static and the working
 * directory belongs to the process, so init() and cleanup() bracket each test to keep one from
 * affecting the next.
 */
#include "WizardFixture.h"

#include "wizard/controls/FileDialog.h"
#include "wizard/controls/MessageBox.h"

#include <QDir>
#include <QFile>
#include <QtTest>

class TestDialogs : public QObject
{
    Q_OBJECT
  private slots:
    void init()
    {
        previousDir_ = QDir::currentPath();
        TMessageBox::ResetTestHooks();
        TFileDialog::ResetTestHooks();
    }
    void cleanup()
    {
        // Comes first because a test's temporary folder is already deleted here, and the working
        // directory may still point into it; the next init() would then remember a folder that is
        // gone.
        QVERIFY(QDir::setCurrent(previousDir_));
        QCOMPARE(TMessageBox::UnansweredCount(), 0);
        QCOMPARE(TMessageBox::PendingAnswers(), 0);
        QCOMPARE(TFileDialog::UnansweredCount(), 0);
        QCOMPARE(TFileDialog::PendingAnswers(), 0);
    }

    void filtersTakeQtsForm_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("expected");
        // Text and patterns alternate between the bars. The text stays whole, even with patterns
        // of its own, and the patterns follow in brackets, with *.* turned into *.
        QTest::newRow("profile, all files")
            << "Zelvane profile file (*.zvp)|*.zvp|All files (*.*)|*.*"
            << "Zelvane profile file (*.zvp) (*.zvp);;All files (*.*) (*)";
        QTest::newRow("three image kinds")
            << "Motorola S format (*.s19)|*.s19|Intel Hex file (*.hex)|*.hex|All files (*.*)|*.*"
            << "Motorola S format (*.s19) (*.s19);;Intel Hex file (*.hex) (*.hex);;All files (*.*) "
               "(*)";
        // Qt separates patterns by spaces, so the semicolon goes.
        QTest::newRow("description without its patterns") << "Images|*.s19;*.hex"
                                                          << "Images (*.s19 *.hex)";
    }
    void filtersTakeQtsForm()
    {
        QFETCH(QString, filter);
        QFETCH(QString, expected);
        QCOMPARE(TFileDialog::QtFilter(filter), expected);
    }

    void openingAFileMovesTheWorkingDirectoryToItsFolder()
    {
        QTemporaryDir folder;
        QVERIFY(QDir(folder.path()).mkdir("images"));
        // A relative name is taken from the first folder passed to the call.
        TFileDialog::QueueFileName("images/flash.s19");
        const auto chosen =
            TFileDialog::GetOpenFileName(nullptr, folder.path(), "All files (*.*)|*.*");
        QVERIFY(chosen);
        QCOMPARE(*chosen, folder.path() + "/images/flash.s19");
        QCOMPARE(QDir::currentPath(), folder.path() + "/images");
        QCOMPARE(TFileDialog::Shown().back().FirstFolder, folder.path());
    }

    void cancellingLeavesTheWorkingDirectory()
    {
        QTemporaryDir folder;
        const QString before = QDir::currentPath();
        TFileDialog::QueueCancel();
        QVERIFY(!TFileDialog::GetOpenFileName(nullptr, folder.path(), "All files (*.*)|*.*"));
        QCOMPARE(QDir::currentPath(), before);
    }

    void savingAddsTheDefaultSuffixAndAsksBeforeReplacing()
    {
        QTemporaryDir folder;
        const QString filter = "Zelvane Profile file (*.zvp)|*.zvp";
        // Nothing is there yet, so "job" becomes job.zvp without a question.
        TFileDialog::QueueFileName("job");
        QCOMPARE(TFileDialog::GetSaveFileName(nullptr, folder.path(), filter, "zvp", "Untitled"),
                 std::optional<QString>(folder.path() + "/job.zvp"));
        QVERIFY(TMessageBox::Shown().empty());

        WriteBytes(folder.path() + "/job.zvp", QByteArray());
        // One call uses all three entries: job.zvp exists, "No" brings the file dialog back, and
        // other.zvp is new, so just one box is shown.
        TFileDialog::QueueFileName("job.zvp");
        TMessageBox::QueueAnswer(QMessageBox::No);
        TFileDialog::QueueFileName("other.zvp");
        QCOMPARE(TFileDialog::GetSaveFileName(nullptr, folder.path(), filter, "zvp"),
                 std::optional<QString>(folder.path() + "/other.zvp"));
        QCOMPARE(TMessageBox::Shown().size(), size_t(1));
        QVERIFY(TMessageBox::Shown().front().Text.contains("already exists"));

        TFileDialog::QueueFileName("job.zvp");
        // That this "Yes" was asked for shows in cleanup(), which fails on a leftover answer.
        TMessageBox::QueueAnswer(QMessageBox::Yes);
        QCOMPARE(TFileDialog::GetSaveFileName(nullptr, folder.path(), filter, "zvp"),
                 std::optional<QString>(folder.path() + "/job.zvp"));
    }

    void boxesRecordWhatTheySaidAndTheirAnswer()
    {
        TMessageBox::QueueAnswer(QMessageBox::Yes);
        QVERIFY(TMessageBox::Confirm(nullptr, "Go on?"));
        TMessageBox::QueueAnswer(QMessageBox::Ok);
        TMessageBox::Error(nullptr, "You must select a device.");
        QCOMPARE(TMessageBox::Shown().size(), size_t(2));
        QCOMPARE(TMessageBox::Shown()[1].Title, QStringLiteral("Error"));
        QCOMPARE(TMessageBox::Shown()[1].Text, QStringLiteral("You must select a device."));
        QCOMPARE(TMessageBox::Shown()[1].Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));

        // With both queued answers used up, the box counts as unanswered and Confirm gives false.
        QVERIFY(!TMessageBox::Confirm(nullptr, "Nobody answers this"));
        QCOMPARE(TMessageBox::UnansweredCount(), 1);
        // Clears the deliberate unanswered box, which cleanup() would otherwise report as a
        // failure.
        TMessageBox::ResetTestHooks();
    }

  private:
    QString previousDir_;
};

ZV_WINDOW_TEST_MAIN(TestDialogs)

#include "test_dialogs.moc"
