/*
 * Takes a flash and an optional EEPROM file name, and shows under each field a summary that a
 * detached thread reads. Summarise numbers each read, the thread posts its result through
 * summaryPost_ to the window's thread, and ShowSummary drops it if the number or the field text
 * has changed since. The names reach st7_screen1->Params only in Button2Click, and st7_screen1
 * must exist before this window is shown.
 */
#include "wizard/scr_3.h"

#include "ui_scr_3.h"
#include "wizard/MainUnit.h"
#include "wizard/scr_2.h"
#include "wizard/scr_5.h"
#include "wizard/Application.h"
#include "wizard/Controls.h"
#include "wizard/FileDialog.h"
#include "wizard/MessageBox.h"
#include "files/catalogue.h"
#include "files/image_file.h"
#include "files/image_summary.h"
#include "platform/paths.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <mutex>
#include <thread>

Tst7_screen3 *st7_screen3 = nullptr;

namespace {

const QString ImageFilter = QStringLiteral(
    "Motorola S format (*.s19)|*.s19|Intel Hex file (*.hex)|*.hex|All files (*.*)|*.*");

TWizardForm::TFrame Frame()
{
    TWizardForm::TFrame frame{QStringLiteral("ST7 Zelvane - Device file selection"), QSize(438, 300)};
    frame.HelpButtonName = QStringLiteral("Button7");
    return frame;
}

std::string FileName(const QString &text)
{
    return QFile::encodeName(text).toStdString();
}

}

// Lets a reading thread hand its result to the window for as long as the window lives. The
// threads are detached: a read that never ends (a pipe nobody writes) must not hold up quitting,
// as a thread pool would, which waits for its threads when the application ends.
struct Tst7_screen3::TSummaryPost {
    // Guards Window, so that the window cannot go away between a thread's test of the pointer and
    // its post.
    std::mutex Lock;
    Tst7_screen3 *Window;
};

Tst7_screen3::Tst7_screen3()
    : TWizardForm(Frame()), ui(std::make_unique<Ui::Tst7_screen3>()),
      OpenDialog1InitialDir(QString::fromStdString(CurrentDirectory())),
      summaryPost_(std::make_shared<TSummaryPost>())
{
    ui->setupUi(contentWidget());
    FlashSummary.Edit = ui->Edit1;
    FlashSummary.Label = ui->Label5;
    EEPROMSummary.Edit = ui->Edit2;
    EEPROMSummary.Label = ui->Label6;
    EEPROMSummary.EEPROM = true;
    // Must be set before the first read starts: a thread that finds null drops its result, and the
    // label would stay at "Reading...".
    summaryPost_->Window = this;
    ConnectHandler(Button2, &QPushButton::clicked, this, &Tst7_screen3::Button2Click);
    ConnectHandler(Button3, &QPushButton::clicked, this, &Tst7_screen3::Button3Click);
    ConnectHandler(ui->Button5, &QPushButton::clicked, this, &Tst7_screen3::Button5Click);
    ConnectHandler(ui->Button6, &QPushButton::clicked, this, &Tst7_screen3::Button6Click);
    // line points at a member of this window, so it stays valid as long as the connections do.
    // Leaving a field starts a read; editing it discards a summary that no longer fits.
    for (TSummaryLine *line : {&FlashSummary, &EEPROMSummary}) {
        connect(line->Edit, &QLineEdit::editingFinished, this,
                [this, line] { RunGuarded([&] { Summarise(*line); }); });
        connect(line->Edit, &QLineEdit::textChanged, this,
                [this, line] { ForgetSummaryUnlessCurrent(*line); });
    }
}

Tst7_screen3::~Tst7_screen3()
{
    // Waits for a thread that is just posting; Qt discards that queued call along with its
    // receiver. Threads that finish later find null, and their own shared_ptr keeps the lock alive
    // until then.
    const std::lock_guard<std::mutex> lock(summaryPost_->Lock);
    summaryPost_->Window = nullptr;
}

void Tst7_screen3::FormShow()
{
    const bool eeprom = DeviceHasEEPROM(st7_screen1->StartDir, st7_screen1->Params.DeviceName);
    ui->Label4->setEnabled(eeprom);
    ui->Edit2->setEnabled(eeprom);
    ui->Button6->setEnabled(eeprom);
    // The device, and so the memory the images are checked against, may have changed.
    Summarise(FlashSummary);
    if (eeprom) {
        Summarise(EEPROMSummary);
    } else {
        // Outdates a read still running for the previous device, which could otherwise fill the
        // label again after it is cleared.
        ++EEPROMSummary.Request;
        EEPROMSummary.Label->clear();
    }
}

void Tst7_screen3::Button2Click()
{
    TParams &params = st7_screen1->Params;
    const QString flash = ui->Edit1->text();
    if (flash.isEmpty()) {
        TMessageBox::Error(this, QStringLiteral("You must select a valid flash file."));
        return;
    }
    if (!IsImageFile(FileName(flash))) {
        TMessageBox::Error(this, QStringLiteral("Not a valid Hex file."));
        return;
    }
    params.FlashFile = ShortPath(FileName(flash));

    const QString eeprom = ui->Edit2->text();
    // The EEPROM image is optional and only has to exist as a file, whereas the flash image must
    // also pass IsImageFile.
    if (!eeprom.isEmpty() && !QFileInfo(eeprom).isFile()) {
        TMessageBox::Error(this, QStringLiteral("File does not exist."));
        return;
    }
    params.EEPROMFile = eeprom.isEmpty() ? std::string() : ShortPath(FileName(eeprom));
    ShowInstead(st7_screen5);
}

void Tst7_screen3::Button3Click()
{
    ShowInstead(st7_screen2);
}

// A cancelled dialog leaves the field as it was.
void Tst7_screen3::Button5Click()
{
    if (const auto file = TFileDialog::GetOpenFileName(this, OpenDialog1InitialDir, ImageFilter,
                                                       QStringLiteral("hex"))) {
        // setText does not emit editingFinished, so the read has to be started by hand.
        ui->Edit1->setText(*file);
        Summarise(FlashSummary);
    }
}

void Tst7_screen3::Button6Click()
{
    if (const auto file = TFileDialog::GetOpenFileName(this, QString(), ImageFilter)) {
        ui->Edit2->setText(*file);
        Summarise(EEPROMSummary);
    }
}

void Tst7_screen3::Summarise(TSummaryLine &line)
{
    // Counted up even when the field is empty, so that a read still running cannot put its summary
    // under an empty field.
    const unsigned request = ++line.Request;
    line.Path = line.Edit->text();
    SetWarningColour(line.Label, false);
    line.Label->setToolTip(QString());
    if (line.Path.isEmpty()) {
        line.Label->clear();
        return;
    }
    line.Label->setText(QStringLiteral("Reading..."));
    // Resolved now: a file dialog may move the working directory before the thread starts.
    const QFileInfo file(line.Path);
    const std::string path = FileName(file.absoluteFilePath());
    const std::string name = FileName(file.fileName());
    // The thread works on copies, since the device and the field may change while it reads. It
    // only passes target along; the pointer is followed on the window's thread.
    const std::string startDir = st7_screen1->StartDir;
    const std::string device = st7_screen1->Params.DeviceName;
    const bool eeprom = line.EEPROM;
    TSummaryLine *target = &line;
    std::thread([post = summaryPost_, target, request, path, name, startDir, device, eeprom] {
        const TDeviceArea area =
            eeprom ? DeviceEEPROM(startDir, device) : DeviceFlash(startDir, device);
        // Done before the lock is taken: the destructor needs the same lock and would otherwise
        // wait for a slow or endless read.
        const TImageSummary summary = SummariseImageFile(path, name, area);
        const std::lock_guard<std::mutex> lock(post->Lock);
        if (Tst7_screen3 *window = post->Window)
            QMetaObject::invokeMethod(
                window, [window, target, request, summary] {
                    window->ShowSummary(*target, request, summary);
                },
                Qt::QueuedConnection);
    }).detach();
}

void Tst7_screen3::ShowSummary(TSummaryLine &line, unsigned request, const TImageSummary &summary)
{
    // When the window is shown again for another device the text is the same, and only the number
    // tells the old read from the new: result 1 is dropped once request 2 has started.
    if (request != line.Request || line.Edit->text() != line.Path)
        return;
    const QString text = QString::fromStdString(summary.Text);
    line.Label->setText(text);
    line.Label->setToolTip(text);
    SetWarningColour(line.Label, summary.Problem);
}

// A summary about other text than the field's would mislead; it comes back when the field is
// left.
void Tst7_screen3::ForgetSummaryUnlessCurrent(TSummaryLine &line)
{
    if (line.Edit->text() == line.Path)
        return;
    ++line.Request;
    // With Path cleared, typing the old text back does not restore the summary; that takes a new
    // read.
    line.Path.clear();
    line.Label->clear();
    line.Label->setToolTip(QString());
    SetWarningColour(line.Label, false);
}
