// Run as a whole program under a file-size limit (see CMakeLists.txt): the wizard itself must
// turn the limit into an error message, keeping the old profile and leaving no temporary file.

#include "WizardFixture.h"

#include "wizard/controls/FileDialog.h"
#include "wizard/controls/MessageBox.h"
#include "wizard/windows/MainUnit.h"
#include "wizard/windows/scr_7.h"

#include <QDir>
#include <QFile>
#include <QtTest>

class TestSavePastSizeLimit : public QObject
{
    Q_OBJECT
  private slots:
    void saveFailsWithAMessageAndKeepsTheOldProfile()
    {
        fixture_.Start();
        // Just under the 8 KiB limit; saved again, with the keys added, it no longer fits.
        const QString profile = fixture_.StartDir() + QStringLiteral("/big.zvp");
        QByteArray old = "[Details]\r\nDeviceName=X\r\n; ";
        old += QByteArray(8180 - old.size() - 2, 'x') + "\r\n";
        WriteBytes(profile, old);
        const QStringList before = QDir(fixture_.StartDir()).entryList(QDir::Files | QDir::Hidden);

        st7_screen1->hide();
        st7_screen7->show();
        TFileDialog::QueueFileName(profile);
        TMessageBox::QueueAnswer(QMessageBox::Yes); // replace it
        TMessageBox::QueueAnswer(QMessageBox::Ok);
        Click(st7_screen7->Button1);

        QCOMPARE(TMessageBox::Shown().size(), size_t(2));
        QCOMPARE(TMessageBox::Shown().back().Text,
                 QStringLiteral("Unable to write to %1: File too large").arg(profile));
        QCOMPARE(Contents(profile), old);
        QCOMPARE(QDir(fixture_.StartDir()).entryList(QDir::Files | QDir::Hidden), before);
        fixture_.Stop();
    }

  private:
    TWizardFixture fixture_;
};

ZV_WINDOW_TEST_MAIN(TestSavePastSizeLimit)
#include "save_past_size_limit.moc"
