#include "wizard/windows/scr_7.h"

#include "job/batch_upload.h"
#include "job/exit_codes.h"
#include "job/loader_command.h"
#include "job/open_record_store.h"
#include "job/profile.h"
#include "job/recorded_upload.h"
#include "job/release_check.h"
#include "job/upload_checks.h"
#include "platform/execute.h"
#include "platform/paths.h"
#include "ui_scr_7.h"
#include "wizard/controls/Application.h"
#include "wizard/controls/FileDialog.h"
#include "wizard/controls/MessageBox.h"
#include "wizard/controls/RunAside.h"
#include "wizard/controls/TextBytes.h"
#include "wizard/windows/LoaderConsole.h"
#include "wizard/windows/NextSerialLine.h"
#include "wizard/windows/RecentJobs.h"
#include "wizard/windows/SerialDialog.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>

#include <sstream>

Tst7_screen7 *st7_screen7 = nullptr;

int Tst7_screen7::LoaderTimeout = LoaderTimeoutMs;

namespace
{

TWizardForm::TFrame Frame()
{
    TWizardForm::TFrame frame{TWindow::Upload, QSize(438, 300)};
    frame.LastWindow = true;
    frame.FocusForward = true;
    return frame;
}

// Monospace faces differ much in width and line height: the largest size, up to the 9 pixels
// the box was laid out for, at which the whole command fits it without breaking a word.
void FitCommand(QPlainTextEdit *box)
{
    const QSize room = box->contentsRect().size();
    QFont font = box->font();
    QTextDocument measure(box->toPlainText());
    measure.setDocumentMargin(0);
    QTextOption wrap = measure.defaultTextOption();
    wrap.setWrapMode(QTextOption::WordWrap);
    measure.setDefaultTextOption(wrap);
    // A pixel short, for the cursor's width at a line's end.
    measure.setTextWidth(room.width() - 1);
    int size = 9;
    for (; size > 6; --size) {
        font.setPixelSize(size);
        measure.setDefaultFont(font);
        if (measure.size().height() <= room.height() && measure.idealWidth() <= room.width() - 1)
            break;
    }
    font.setPixelSize(size);
    box->setFont(font);
}

} // namespace

Tst7_screen7::Tst7_screen7(TWizardJob &job)
    : TWizardForm(Frame(), job), ui_(std::make_unique<Ui::Tst7_screen7>())
{
    ui_->setupUi(contentWidget());
    // The command reads like a terminal line, broken only between its words, at the size
    // that fits the room under "Upload" (FitCommand); selectable, so that it can be copied.
    ui_->Memo1->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    ui_->Memo1->setWordWrapMode(QTextOption::WordWrap);
    ui_->Memo1->document()->setDocumentMargin(0);
    // On the window's own background, whatever the colour scheme.
    ui_->Memo1->viewport()->setAutoFillBackground(false);
    SetTabChain({ui_->Button5, ui_->Button7, ui_->Button8, ui_->Memo1});
    SetForwardButton(ui_->Button5);
    ConnectHandler(Button1, &QPushButton::clicked, this, &Tst7_screen7::SaveClick);
    ConnectHandler(ui_->Button5, &QPushButton::clicked, this, &Tst7_screen7::UploadClick);
    ConnectHandler(ui_->Button7, &QPushButton::clicked, this, &Tst7_screen7::SerialClick);
    ConnectHandler(ui_->Button8, &QPushButton::clicked, this, &Tst7_screen7::ReleaseClick);
}

Tst7_screen7::~Tst7_screen7() = default;

// The command "Upload" would run now, so that it can be checked or copied beforehand.
void Tst7_screen7::FormShow()
{
    ui_->Memo1->setPlainText(
        BytesToText(ComposeLoaderCommand(StagedSettings(Job().Params), Job().Port)));
    FitCommand(ui_->Memo1);
    ShowNextSerial();
}

void Tst7_screen7::ShowNextSerial()
{
    if (!nextSerial_)
        nextSerial_ = std::make_unique<TNextSerialLine>(ui_->Label7);
    nextSerial_->Show(Job().ProfileFile, Job().Params.Serial);
}

// A released job changed here no longer matches its release: saved, it goes without one, and
// only once the user agrees.
bool Tst7_screen7::DropChangedRelease()
{
    TParams &params = Job().Params;
    if (!params.Release)
        return true;
    const auto drift = ReleaseDrift(*params.Release, SettingsAsRelease(*params.Release, params));
    if (!drift)
        return true;
    if (!TMessageBox::Confirm(
            this,
            BytesToText("This job was released as " + FingerprintText(params.Release->Fingerprint) +
                        " and has changed since (" + drift->Key +
                        "). Saved, it goes without its release until it is released "
                        "again, and the line can't program it. Save without the release?")))
        return false;
    params.Release.reset();
    return true;
}

void Tst7_screen7::SaveClick()
{
    if (!DropChangedRelease())
        return;
    const std::optional<QString> file = TFileDialog::GetSaveFileName(
        this, BytesToText(Job().StartDir), QStringLiteral("Zelvane Profile file (*.zvp)|*.zvp"),
        QStringLiteral("zvp"), QStringLiteral("Untitled"));
    if (!file)
        return;
    SaveProfile(TextToBytes(*file), Job().Params);
    // From now on the job's numbers and records are kept beside the profile.
    Job().ProfileFile = ProfileKey(TextToBytes(*file));
    ShowNextSerial();
    NoteRecentJob(*file);
    const QFileInfo saved(*file);
    ui_->Label6->setText(
        QStringLiteral("Saved as %1 in %2").arg(saved.fileName(), saved.absolutePath()));
    ui_->Label6->setToolTip(*file);
    FocusForwardButton();
}

void Tst7_screen7::UploadClick()
{
    const TParams params = Job().Params;
    const TPortTiming port = Job().Port;
    const std::string profile = Job().ProfileFile;
    const TUploadPlaces places{Job().StartDir, ProgramDirectory()};
    // The release and the serial field are checked against the files here; a refusal's record
    // is written with the rest, off the window's thread.
    struct TRefusal {
        std::string Reason;  // for the record
        std::string Message; // for the box
        bool WithNotes;      // the box adds what the records said
    };
    std::optional<TRefusal> refusal;
    if (const auto refused = CheckRelease(params, places))
        refusal = TRefusal{refused->Text, refused->Message, false};
    else if (params.Serial) {
        try {
            CheckSerialOnDevice(*params.Serial, places.StartDir, params.DeviceName,
                                params.Serial->Memory == TSerialRule::Flash ? params.FlashFile
                                                                            : params.EEPROMFile);
        } catch (const TSerialError &error) {
            refusal = TRefusal{error.what(), error.what(), true};
        }
    }

    // What the upload has to say goes to the console once it runs; before that, into the
    // error box of an upload that never started.
    std::function<void(const std::string &)> console;
    std::string untold;
    std::optional<TSerialRule> sequenced;
    // A signal now stops the loader and ends the wizard once the attempt's record is written.
    const TSignalStop signalStop;
    TLoaderConsole loader(this);
    const ExecuteResult result = loader.Run(
        BytesToText(SplitCommandLine(ComposeLoaderCommand(StagedSettings(params), port)).front()),
        [&](const TLoaderConsole::TUploadHooks &hooks) {
            const auto stopAsked = [&] {
                return hooks.Loader.StopRequested() || signalStop.Asked();
            };
            TRecordedUpload upload(params, port, profile, [&](const std::string &text) {
                if (console)
                    console(text + "\n");
                else
                    untold += (untold.empty() ? "" : "\n") + text;
            });
            // Past a second on the records the console says what it waits for, and "Stop"
            // ends the wait.
            upload.SetWaitHooks(hooks.Waiting, stopAsked);
            upload.SetRecordsSteps(hooks.RecordsSteps);
            ExecuteResult refused;
            if (refusal) {
                upload.Refuse(refusal->Reason, ExitJobRefused);
                refused.Error = refusal->Message + (refusal->WithNotes ? "\n" + untold : "");
                return refused;
            }
            const std::optional<int> notReserved = upload.Reserve();
            sequenced = upload.Rule();
            if (notReserved) {
                signalStop.EndIfAsked();
                refused.Stopped = hooks.Loader.StopRequested();
                refused.Error = "The upload was not started. " + untold;
                // A wait the user stopped ends in the console, which says why.
                if (refused.Stopped)
                    hooks.Loader.Output(untold + "\n");
                return refused;
            }
            console = hooks.Loader.Output;
            ExecuteHooks stoppable = hooks.Loader;
            stoppable.StopRequested = stopAsked;
            const TRecordedUpload::TEnd end =
                upload.Run(places, stoppable, hooks.Waiting, LoaderTimeout,
                           [&hooks](const std::string &line) { hooks.Loader.Output(line + "\n"); });
            signalStop.EndIfAsked();
            console = nullptr;
            return end.Loader;
        },
        LoaderTimeout);
    // A profile of the previous form has its numbers' sequence now; "Save..." names it.
    if (sequenced && Job().Params.Serial && Job().Params.Serial->Sequence.empty())
        Job().Params.Serial->Sequence = sequenced->Sequence;
    ShowNextSerial();
    if (!result.Started && !result.Stopped && !result.TimedOut)
        TMessageBox::Error(this, BytesToText(result.Error).trimmed());
}

void Tst7_screen7::SerialClick()
{
    TParams &params = Job().Params;
    TSerialDialog dialog(params.Serial, Job().StartDir, params, Job().ProfileFile, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    params.Serial = dialog.Rule();
    if (!dialog.Note().empty()) {
        ui_->Label6->setText(BytesToText(dialog.Note()));
        ui_->Label6->setToolTip(BytesToText(dialog.Note()));
    }
    ShowNextSerial();
    FocusForwardButton();
}

// A release is written into the saved profile, as `zelvane --release` does, so it covers the job
// as the file holds it: the window's job must be that one.
void Tst7_screen7::ReleaseClick()
{
    const std::string file = Job().ProfileFile;
    TParams saved;
    if (file.empty() || !LoadProfile(file, saved) || !SameReleasedSettings(saved, Job().Params)) {
        TMessageBox::Error(this, QStringLiteral("Save the job with \"Save...\" first: its release "
                                                "is written into the profile file."));
        return;
    }
    // Releasing reads the next serial from the job's store: off the window's thread, which
    // paints meanwhile and keeps the user's input until it is done.
    std::ostringstream out, err;
    const TPortTiming port = Job().Port;
    const TUploadPlaces places{Job().StartDir, ProgramDirectory()};
    QTimer waiting;
    waiting.setSingleShot(true);
    connect(&waiting, &QTimer::timeout, this,
            [this] { ui_->Label6->setText(QStringLiteral("Waiting for the records database…")); });
    waiting.start(1000);
    QEventLoop loop;
    const int released = RunAside(
        this, loop, [&] { return RunRelease(file, port, places, out, err); }, [] { return true; });
    waiting.stop();
    if (released != 0) {
        TMessageBox::Error(this,
                           BytesToText(err.str()).remove(QStringLiteral("zelvane: ")).trimmed());
        return;
    }
    LoadProfile(file, saved);
    Job().Params.Release = saved.Release;
    const QString text = BytesToText("Released as " + FingerprintText(saved.Release->Fingerprint));
    ui_->Label6->setText(text);
    ui_->Label6->setToolTip(BytesToText(ReleaseText(*saved.Release)));
}
