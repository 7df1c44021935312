/*
 * Runs the wizard's first window, where a profile is picked with a file dialog or from the list of
 * recent jobs. Both ways, and the callback put into Job, end in OpenProfile. It loads into a copy
 * of the settings and, only when that succeeds, replaces Params, has the job show the restored
 * settings and puts the file into the recent list. A caller in this window then moves the focus to
 * the forward button.
 */
#include "wizard/windows/MainUnit.h"

#include "job/open_record_store.h"
#include "job/profile.h"
#include "platform/paths.h"
#include "ui_MainUnit.h"
#include "wizard/controls/Application.h"
#include "wizard/controls/FileDialog.h"
#include "wizard/controls/MessageBox.h"
#include "wizard/controls/TextBytes.h"
#include "wizard/windows/RecentJobs.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>

Tst7_screen1 *st7_screen1 = nullptr;

namespace
{

const QString ProfileFilter =
    QStringLiteral("Zelvane profile file (*.zvp)|*.zvp|All files (*.*)|*.*");

TWizardForm::TFrame Frame()
{
    TWizardForm::TFrame frame{TWindow::Welcome, QSize(438, 300)};
    frame.DeviceLabel = false;
    frame.FocusForward = true;
    return frame;
}

} // namespace

Tst7_screen1::Tst7_screen1()
    : TWizardForm(Frame(), Job), StartDir(CurrentDirectory()),
      ui_(std::make_unique<Ui::Tst7_screen1>())
{
    ui_->setupUi(contentWidget());
    Job.OpenProfile = [this](const QString &file) { return OpenProfile(file); };
    ConnectHandler(Button2, &QPushButton::clicked, this, &Tst7_screen1::GoNext);
    ConnectHandler(ui_->Button5, &QPushButton::clicked, this, &Tst7_screen1::BrowseProfileClick);
    connect(ui_->ListBox1, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { RunGuarded([&] { OpenRecentJob(item); }); });
    // Enter opens the job chosen here rather than moving on.
    ui_->ListBox1->installEventFilter(this);
    ui_->Label4->hide();
}

Tst7_screen1::~Tst7_screen1() = default;

void Tst7_screen1::BrowseProfileClick()
{
    const auto file = TFileDialog::GetOpenFileName(this, BytesToText(StartDir), ProfileFilter,
                                                   QStringLiteral("zvp"));
    if (file && OpenProfile(*file))
        FocusForwardButton();
}

// A file that is no profile at all would otherwise leave "ERROR" in every window; it is
// refused and nothing changes.
bool Tst7_screen1::OpenProfile(const QString &file)
{
    // The load works on a copy that starts from the current settings, so a refused file leaves
    // Params exactly as it was.
    TParams loaded = Params;
    if (!LoadProfile(TextToBytes(file), loaded)) {
        TMessageBox::Error(this, QStringLiteral("\"%1\" is not a Zelvane profile file.").arg(file));
        return false;
    }
    Params = loaded;
    Job.ProfileFile = ProfileKey(TextToBytes(file));
    Job.ShowRestoredSettings();
    ui_->Label4->setText(QStringLiteral("Loaded profile: %1").arg(QFileInfo(file).fileName()));
    ui_->Label4->setToolTip(file);
    ui_->Label4->show();
    NoteRecentJob(file);
    ShowRecentJobs();
    return true;
}

void Tst7_screen1::FormShow()
{
    ShowRecentJobs();
}

void Tst7_screen1::ShowRecentJobs()
{
    ui_->ListBox1->clear();
    for (const QString &job : RecentJobs()) {
        auto *item = new QListWidgetItem(ui_->ListBox1);
        // The bare path is kept apart from the text, because a missing file's text gets a
        // "(missing) " prefix that could not be opened as a path.
        item->setData(Qt::UserRole, job);
        item->setToolTip(job);
        if (QFileInfo::exists(job)) {
            item->setText(job);
        } else {
            item->setText(QStringLiteral("(missing) %1").arg(job));
            item->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
        }
    }
    ui_->Label5->setVisible(ui_->ListBox1->count() > 0);
    ui_->ListBox1->setVisible(ui_->ListBox1->count() > 0);
}

void Tst7_screen1::OpenRecentJob(QListWidgetItem *item)
{
    // The path is copied out of the item first: a successful OpenProfile rebuilds the list and so
    // deletes the item, which must not be used after the call. A null item, as when Enter is
    // pressed with no current row, does nothing.
    if (item && OpenProfile(item->data(Qt::UserRole).toString()))
        FocusForwardButton();
}

bool Tst7_screen1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui_->ListBox1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // The key is consumed even when no row is current or the profile is refused, so Enter
            // in the list does not reach the base class.
            RunGuarded([this] { OpenRecentJob(ui_->ListBox1->currentItem()); });
            return true;
        }
    }
    return TWizardForm::eventFilter(watched, event);
}
