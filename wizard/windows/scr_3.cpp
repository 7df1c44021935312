/*
 * Takes the path of a flash image and, for a device with EEPROM, of an EEPROM image, and shows a
 * summary of each. Summarise gives a line a new request number and posts the read to a background
 * reader; ShowSummary accepts the result only while the number and the path still match. Browsing,
 * dropping, finished typing, a change on disk and each show of the window lead back to Summarise.
 * "Next >" checks and stores the paths, reads again on this thread whatever isn't up to date, and
 * asks before going on with faulty images.
 */
#include "wizard/windows/scr_3.h"

#include "formats/catalogue.h"
#include "formats/image_file.h"
#include "job/image_summary.h"
#include "job/upload_checks.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "ui_scr_3.h"
#include "wizard/controls/Application.h"
#include "wizard/controls/Controls.h"
#include "wizard/controls/FileDialog.h"
#include "wizard/controls/MessageBox.h"
#include "wizard/controls/TextBytes.h"
#include "wizard/controls/ThreadPost.h"
#include "wizard/windows/ImageView.h"

#include <QDateTime>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

Tst7_screen3 *st7_screen3 = nullptr;

// Both the background read and the one in GoOnDespiteFaults go through this function, so a
// replacement has to work on either thread.
std::function<TImageSummary(const std::string &, const std::string &, const TDeviceArea &)>
    Tst7_screen3::ReadSummary = SummariseImageFile;

namespace
{

const QString ImageFilter = QStringLiteral(
    "Motorola S format (*.s19)|*.s19|Intel Hex file (*.hex)|*.hex|All files (*.*)|*.*");

TWizardForm::TFrame Frame()
{
    TWizardForm::TFrame frame{TWindow::ImageFiles, QSize(438, 300)};
    frame.HelpButtonName = QStringLiteral("Button7");
    return frame;
}

} // namespace

Tst7_screen3::Tst7_screen3(TWizardJob &job)
    : TWizardForm(Frame(), job), ui_(std::make_unique<Ui::Tst7_screen3>()),
      summaryPost_(std::make_unique<TThreadPost>(this)), watcher_(new QFileSystemWatcher(this))
{
    ui_->setupUi(contentWidget());
    // The two lines let the same code serve both fields. They are tied to their controls here,
    // before ShowSettings or a handler can use them.
    flashSummary_.Edit = ui_->Edit1;
    flashSummary_.Label = ui_->Label5;
    eepromSummary_.Edit = ui_->Edit2;
    eepromSummary_.Label = ui_->Label6;
    eepromSummary_.EEPROM = true;
    SetWarningColour(ui_->Label3, true);
    // A summary with its checksums outgrows its place: a smaller face gives it more words a
    // line, and what still doesn't fit scrolls rather than being cut.
    for (QLabel *summary : {ui_->Label5, ui_->Label6}) {
        QFont small = summary->font();
        small.setPixelSize(10);
        summary->setFont(small);
    }
    QWidget::setTabOrder(ui_->Button8, ScrollWhenLong(ui_->Label5));
    QWidget::setTabOrder(ui_->Button9, ScrollWhenLong(ui_->Label6));
    ConnectHandler(Button2, &QPushButton::clicked, this, &Tst7_screen3::NextClick);
    ConnectHandler(ui_->Button5, &QPushButton::clicked, this, &Tst7_screen3::BrowseFlashClick);
    ConnectHandler(ui_->Button6, &QPushButton::clicked, this, &Tst7_screen3::BrowseEEPROMClick);
    ConnectHandler(ui_->Button8, &QPushButton::clicked, this, &Tst7_screen3::ViewFlashClick);
    ConnectHandler(ui_->Button9, &QPushButton::clicked, this, &Tst7_screen3::ViewEEPROMClick);
    // Whatever fills the field, it is filled for the device of the moment.
    connect(ui_->Edit2, &QLineEdit::textChanged, this,
            [this] { eepromDevice_ = Job().Params.DeviceName; });
    connect(watcher_, &QFileSystemWatcher::fileChanged, this,
            [this](const QString &file) { RunGuarded([&] { FileChanged(file); }); });
    // A profile restored before the window was made.
    ShowSettings(job.Params);
    // Connected after ShowSettings, so filling the fields above runs none of these handlers; the
    // first summaries come from FormShow.
    for (TSummaryLine *line : {&flashSummary_, &eepromSummary_}) {
        // The filter gets a drag before the field does, which would otherwise insert the dropped
        // address as text.
        line->Edit->installEventFilter(this);
        connect(line->Edit, &QLineEdit::editingFinished, this,
                [this, line] { RunGuarded([&] { Summarise(*line); }); });
        connect(line->Edit, &QLineEdit::textChanged, this,
                [this, line] { ForgetSummaryUnlessCurrent(*line); });
    }
}

Tst7_screen3::~Tst7_screen3() = default;

void Tst7_screen3::ShowSettings(const TParams &params)
{
    // Setting the text sends textChanged but not editingFinished: an old summary is cleared, and
    // the new one waits for the next show or finished edit.
    ui_->Edit1->setText(BytesToText(params.FlashFile));
    ui_->Edit2->setText(BytesToText(params.EEPROMFile));
    // Set even though Edit2 has a handler for it: restoring the same path for another device
    // changes no text, so the handler wouldn't run.
    eepromDevice_ = params.DeviceName;
}

void Tst7_screen3::FormShow()
{
    // An EEPROM image chosen or restored for one device must not reach another.
    if (!SameIniName(eepromDevice_, Job().Params.DeviceName))
        ui_->Edit2->clear();
    // The disabled state matters beyond looks: FileChanged and GoOnDespiteFaults pass over a line
    // whose field is disabled.
    const bool eeprom = DeviceHasEEPROM(Job().StartDir, Job().Params.DeviceName);
    ui_->Label4->setEnabled(eeprom);
    ui_->Edit2->setEnabled(eeprom);
    ui_->Button6->setEnabled(eeprom);
    ui_->Button9->setEnabled(eeprom);
    // The device, and so the memory the images are checked against, may have changed.
    Summarise(flashSummary_);
    if (eeprom) {
        Summarise(eepromSummary_);
    } else {
        // A read still under way now carries an old number, so its answer can't fill the cleared
        // label.
        ++eepromSummary_.Request;
        eepromSummary_.Label->clear();
    }
}

void Tst7_screen3::NextClick()
{
    TParams &params = Job().Params;
    const QString flash = ui_->Edit1->text();
    if (const auto fault = FlashFileFault(TextToBytes(flash))) {
        TMessageBox::Error(this, QString::fromUtf8(*fault));
        return;
    }
    // Stored before the EEPROM path is checked, so a fault there keeps the window open with the
    // new flash path already in the job.
    params.FlashFile = ExistingFilePath(TextToBytes(flash));

    const QString eeprom = ui_->Edit2->text();
    if (!eeprom.isEmpty()) {
        if (const auto fault = EEPROMFileFault(TextToBytes(eeprom))) {
            TMessageBox::Error(this, QString::fromUtf8(*fault));
            return;
        }
    }
    // An empty field is a valid choice and removes a path stored earlier.
    params.EEPROMFile = eeprom.isEmpty() ? std::string() : ExistingFilePath(TextToBytes(eeprom));
    // Both paths are in the job by now; answering No only keeps the window open.
    if (GoOnDespiteFaults())
        GoNext();
}

// A cancelled dialog leaves the field as it was.
void Tst7_screen3::BrowseFlashClick()
{
    if (const auto file = TFileDialog::GetOpenFileName(this, BytesToText(Job().StartDir),
                                                       ImageFilter, QStringLiteral("hex"))) {
        ui_->Edit1->setText(*file);
        // setText doesn't send editingFinished, so the summary has to be asked for here.
        Summarise(flashSummary_);
    }
}

void Tst7_screen3::BrowseEEPROMClick()
{
    if (const auto file = TFileDialog::GetOpenFileName(this, QString(), ImageFilter)) {
        ui_->Edit2->setText(*file);
        Summarise(eepromSummary_);
    }
}

void Tst7_screen3::ViewFlashClick()
{
    ShowView(flashSummary_);
}

void Tst7_screen3::ViewEEPROMClick()
{
    ShowView(eepromSummary_);
}

void Tst7_screen3::ShowView(TSummaryLine &line)
{
    // Made on first use and kept, so a view that was closed is shown again rather than built anew.
    if (!line.View)
        line.View = std::make_unique<TImageView>(line.EEPROM ? QStringLiteral("EEPROM")
                                                             : QStringLiteral("Flash"));
    // Shown before FollowInView, which passes over a view that isn't visible.
    line.View->show();
    line.View->raise();
    line.View->activateWindow();
    FollowInView(line);
}

void Tst7_screen3::FollowInView(TSummaryLine &line)
{
    // A closed view isn't kept up to date; ShowView brings it level when it opens again.
    if (line.View && line.View->isVisible())
        line.View->Follow(line.Edit->text(), Job().StartDir, Job().Params.DeviceName, line.EEPROM,
                          SerialField(Job().Params.Serial,
                                      line.EEPROM ? TSerialRule::EEPROM : TSerialRule::Flash));
}

bool Tst7_screen3::eventFilter(QObject *watched, QEvent *event)
{
    TSummaryLine *line = watched == flashSummary_.Edit    ? &flashSummary_
                         : watched == eepromSummary_.Edit ? &eepromSummary_
                                                          : nullptr;
    if (!line)
        return TWizardForm::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
        auto *drag = static_cast<QDragMoveEvent *>(event);
        if (DraggedFile(drag->mimeData()).isEmpty())
            drag->ignore();
        else
            drag->acceptProposedAction();
        // Returning true keeps the field's own drag handling from running after this one.
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        const QString file = DraggedFile(drop->mimeData());
        if (file.isEmpty())
            return true;
        drop->acceptProposedAction();
        RunGuarded([&] {
            // A profile dropped on a field opens as a job instead of becoming the image path; any
            // other file is treated like a browsed one.
            if (IsProfileName(file)) {
                OpenDroppedProfile(file);
            } else {
                line->Edit->setText(file);
                Summarise(*line);
            }
        });
        return true;
    }
    default:
        return TWizardForm::eventFilter(watched, event);
    }
}

namespace
{

// What tells a rewritten file from the one that was read.
QString FileStamp(const QString &file)
{
    const QFileInfo info(file);
    if (!info.exists())
        return QString();
    // A file of 20 bytes written at 1000 ms gives "1000/20"; rewritten at 1500 ms with the same
    // size it gives "1500/20". A missing file gives an empty stamp, so appearing or vanishing
    // counts as a change too.
    return QString::number(info.lastModified().toMSecsSinceEpoch()) + QLatin1Char('/') +
           QString::number(info.size());
}

} // namespace

void Tst7_screen3::FileChanged(const QString &file)
{
    // Both fields may name the same file, so the loop goes on after a match. A field whose text
    // has moved on from Path is left to its own handlers.
    for (TSummaryLine *line : {&flashSummary_, &eepromSummary_})
        if (line->File == file && line->Edit->text() == line->Path && line->Edit->isEnabled())
            Summarise(*line);
}

bool Tst7_screen3::GoOnDespiteFaults()
{
    // Judged on the files as they are now: a read still under way, or a change on disk not yet
    // noticed, is read here, on this thread, before the question.
    for (TSummaryLine *line : {&flashSummary_, &eepromSummary_}) {
        if (!line->Edit->isEnabled() || line->Edit->text().isEmpty())
            continue;
        // The summary stands only if it is about the field's text, the latest read has arrived and
        // the file is unchanged. With Request 4 and Shown 3, read 4 is still under way and the
        // file is read here.
        if (line->Edit->text() == line->Path && line->Shown == line->Request &&
            FileStamp(line->File) == line->Stamp)
            continue;
        // Takes a new number, say 5, without posting a read. The late answer to 4 is then dropped,
        // while the summary passed below carries 5 and is accepted.
        Summarise(*line, false);
        const QFileInfo file(line->Path);
        const std::string startDir = Job().StartDir, device = Job().Params.DeviceName;
        ShowSummary(*line, line->Request,
                    ReadSummary(TextToBytes(file.absoluteFilePath()), TextToBytes(file.fileName()),
                                line->EEPROM ? DeviceEEPROM(startDir, device)
                                             : DeviceFlash(startDir, device)));
    }
    // Collected after both lines are up to date, so one question covers both images.
    QStringList faults;
    for (const TSummaryLine *line : {&flashSummary_, &eepromSummary_})
        if (!line->Fault.isEmpty() && line->Edit->isEnabled() && line->Edit->text() == line->Path)
            faults << QStringLiteral("%1 image: %2")
                          .arg(line->EEPROM ? QStringLiteral("EEPROM") : QStringLiteral("Flash"),
                               line->Fault);
    // Without faults the question is skipped and the result is true.
    return faults.isEmpty() ||
           TMessageBox::Confirm(this, faults.join(QLatin1Char('\n')) +
                                          QStringLiteral("\n\nDo you want to go on anyway?"));
}

void Tst7_screen3::Summarise(TSummaryLine &line, bool read)
{
    // Of two quick calls numbered 7 and 8, the answer to 7 is dropped, whichever comes in first.
    const unsigned request = ++line.Request;
    line.Path = line.Edit->text();
    // Sets line.File, which the stamp on the next line is taken from.
    Watch(line);
    // Taken before the read: if the file is rewritten meanwhile, the stamp no longer matches and
    // GoOnDespiteFaults reads it again.
    line.Stamp = FileStamp(line.File);
    FollowInView(line);
    line.Fault.clear();
    SetWarningColour(line.Label, false);
    line.Label->setToolTip(QString());
    if (line.Path.isEmpty()) {
        line.Label->clear();
        return;
    }
    line.Label->setText(QStringLiteral("Reading..."));
    if (!read)
        return;
    // Resolved now: a file dialog may move the working directory before the thread starts.
    const QFileInfo file(line.Path);
    const std::string path = TextToBytes(file.absoluteFilePath());
    const std::string name = TextToBytes(file.fileName());
    // The reader gets its own copies of the settings, since this thread may change the job or the
    // field while the read runs.
    const std::string startDir = Job().StartDir;
    const std::string device = Job().Params.DeviceName;
    const bool eeprom = line.EEPROM;
    TSummaryLine *target = &line;
    // The posted work only finds the memory area, reads the file and hands over the result.
    // ShowSummary touches widgets, so it has to run on the window's thread, which is what the
    // deliverer is for.
    summaryReader_.Post(eeprom ? 1 : 0, [path, name, startDir, device, eeprom,
                                         deliver = summaryPost_->Deliverer(
                                             [this, target, request](const TImageSummary &summary) {
                                                 ShowSummary(*target, request, summary);
                                             })] {
        const TDeviceArea area =
            eeprom ? DeviceEEPROM(startDir, device) : DeviceFlash(startDir, device);
        deliver(ReadSummary(path, name, area));
    });
}

void Tst7_screen3::ShowSummary(TSummaryLine &line, unsigned request, const TImageSummary &summary)
{
    // A late answer changes nothing, and Shown stays behind Request until the current one arrives.
    if (request != line.Request || line.Edit->text() != line.Path)
        return;
    line.Shown = request;
    // An editor that saves by writing a new file and renaming it ends the watch on the old one.
    Watch(line);
    const QString text = BytesToText(summary.Text);
    line.Label->setText(text);
    line.Label->setToolTip(text);
    SetWarningColour(line.Label, summary.Problem);
    // Only a problem is kept as a fault, so GoOnDespiteFaults asks nothing about a summary that
    // merely informs.
    line.Fault = summary.Problem ? text : QString();
}

// A summary about other text than the field's would mislead; it comes back when the field is
// left.
void Tst7_screen3::ForgetSummaryUnlessCurrent(TSummaryLine &line)
{
    // After "a.hex" becomes "a.hexx", Path is empty, so deleting the extra letter doesn't bring
    // the summary back by itself.
    if (line.Edit->text() == line.Path)
        return;
    // Makes a read under way for the old text arrive with an outdated number.
    ++line.Request;
    line.Path.clear();
    Watch(line);
    line.Fault.clear();
    line.Label->clear();
    line.Label->setToolTip(QString());
    SetWarningColour(line.Label, false);
}

void Tst7_screen3::Watch(TSummaryLine &line)
{
    const QString file = line.Path.isEmpty() ? QString() : QFileInfo(line.Path).absoluteFilePath();
    // The two lines share one watcher, which holds a path once. If both name a.hex and flash moves
    // to b.hex, a.hex stays watched for the EEPROM line.
    if (file != line.File && !line.File.isEmpty() &&
        line.File != (&line == &flashSummary_ ? eepromSummary_ : flashSummary_).File)
        watcher_->removePath(line.File);
    line.File = file;
    // Only an existing file can be watched. One that appears later is added when Summarise or
    // ShowSummary next calls this; the test against files() makes repeated calls harmless.
    if (!file.isEmpty() && !watcher_->files().contains(file) && QFileInfo::exists(file))
        watcher_->addPath(file);
}
