/*
 * Builds the frame that the wizard windows share and leads the user from one to the next by
 * showing the neighbour and hiding the current window. The constructor lays out banner, links and
 * button row from a TFrame and the window table; a derived window then fills the page and connects
 * its own forward button. On a show that the program causes, the device label is refreshed,
 * FormShow runs and the focus is placed, in that order. Enter and Escape click the same buttons as
 * the mouse does.
 */
#include "wizard/windows/WizardForm.h"

#include "wizard/controls/Application.h"
#include "wizard/controls/Banner.h"
#include "wizard/controls/Controls.h"
#include "wizard/controls/TextBytes.h"
#include "wizard/windows/AboutUnit.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

#include <algorithm>

namespace
{

const QUrl ForumAddress(QStringLiteral("https://st7-forum.example.org/"));
const QUrl MakerAddress(QStringLiteral("https://www.zelvane.example.com/"));

constexpr int ButtonTop = 272;

QPushButton *AddButton(QWidget *parent, const QString &name, const QString &text, int left)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    // At a width of 75, "About" runs from 8 to 83 and "Help" starts at 88; the wider gap from 163
    // to 200 sets the navigation buttons apart.
    button->setGeometry(left, ButtonTop, 75, 25);
    return button;
}

} // namespace

QFont FormFont()
{
    QFont font(QStringLiteral("MS Sans Serif"));
    // A size in pixels keeps the text in step with the fixed pixel geometry of the windows,
    // whatever the screen's dots per inch.
    font.setPixelSize(11);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

TWizardForm::TWizardForm(const TFrame &frame, TWizardJob &job)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      window_(frame.Window), job_(job), content_(new QWidget(this)),
      focusForward_(frame.FocusForward)
{
    // The page is the first child made and later covers the whole window. Banner, links and
    // buttons are made after it, so they lie above it and still get the mouse.
    content_->setObjectName(QStringLiteral("content"));
    const TWindowEntry &entry = WindowEntry(window_);
    setWindowTitle(QString::fromUtf8(entry.Caption));
    setFont(FormFont());
    if (frame.Resizable)
        resize(frame.ClientSize);
    else
        setFixedSize(frame.ClientSize);

    // With a device label the banner spans 24 to 265, without one 8 to 257. The lower link region
    // ends 8 pixels above the banner's bottom either way, at 257 or 249.
    const int bannerTop = frame.DeviceLabel ? 24 : 8;
    Banner = new TImage(this);
    Banner->setObjectName(QStringLiteral("Image1"));
    Banner->setGeometry(8, bannerTop, 153, frame.DeviceLabel ? 241 : 249);
    Banner->SetPicture(BannerPicture);

    ProUrlImage1 = new TProUrlImage(this);
    ProUrlImage1->setObjectName(QStringLiteral("ProUrlImage1"));
    ProUrlImage1->setGeometry(56, bannerTop, 65, frame.DeviceLabel ? 49 : 57);
    ProUrlImage1->SetUrl(ForumAddress);

    ProUrlImage2 = new TProUrlImage(this);
    ProUrlImage2->setObjectName(QStringLiteral("ProUrlImage2"));
    ProUrlImage2->setGeometry(8, frame.DeviceLabel ? 232 : 224, 153, 25);
    ProUrlImage2->SetUrl(MakerAddress);

    if (frame.DeviceLabel) {
        ProLabel1 = new QLabel(this);
        ProLabel1->setObjectName(QStringLiteral("ProLabel1"));
        QFont labelFont = font();
        labelFont.setPixelSize(13);
        ProLabel1->setFont(labelFont);
        ProLabel1->setGeometry(8, 8, 153, 16);
    }

    Button4 = AddButton(this, QStringLiteral("Button4"), QStringLiteral("About"), 8);
    HelpButton = AddButton(this, frame.HelpButtonName, QStringLiteral("Help"), 88);
    Button3 = AddButton(this, QStringLiteral("Button3"), QStringLiteral("< Back"), 200);
    Button2 = AddButton(this, QStringLiteral("Button2"),
                        frame.LastWindow ? QStringLiteral("Exit") : QStringLiteral("Next >"), 280);
    Button1 =
        AddButton(this, QStringLiteral("Button1"),
                  frame.LastWindow ? QStringLiteral("Save...") : QStringLiteral("Cancel"), 360);

    // Escape clicks this button. On the last window forward_ stays null until the window names a
    // button, so Enter doesn't end the wizard by default.
    quit_ = frame.LastWindow ? Button2 : Button1;
    ConnectHandler(quit_, &QPushButton::clicked, this, &TWizardForm::QuitClick);
    if (!frame.LastWindow)
        forward_ = Button2;
    // GoBack reads Previous without a check, so the button works only where the table has a
    // previous window.
    if (entry.Previous)
        ConnectHandler(Button3, &QPushButton::clicked, this, &TWizardForm::GoBack);
    else
        Button3->setEnabled(false);
    ConnectHandler(Button4, &QPushButton::clicked, this, &TWizardForm::AboutClick);
    ConnectHandler(HelpButton, &QPushButton::clicked, this, &TWizardForm::HelpClick);

    setAcceptDrops(true);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TWizardForm::~TWizardForm() = default;

void TWizardJob::ShowRestoredSettings()
{
    // Replaced before the windows are told, so one that reads it in ShowSettings finds the
    // restored choices. A window not made yet isn't in the list and has to take up the settings
    // itself, as Tst7_screen3 does in its constructor.
    OptionChoices = Params;
    for (TWizardForm *window : Windows)
        window->ShowSettings(Params);
}

void TWizardForm::GoNext()
{
    // The window's table row must have a Next; the upload window's has none, so it must not call
    // this.
    ShowInstead(*WindowEntry(window_).Next);
}

void TWizardForm::GoBack()
{
    ShowInstead(*WindowEntry(window_).Previous);
}

void TWizardForm::ShowInstead(TWindow other)
{
    // Making the other window may throw; this one is then still showing, as hide() hasn't been
    // reached.
    MakeWindow(other)->show();
    hide();
}

void TWizardForm::SetTabChain(std::initializer_list<QWidget *> content)
{
    QWidget *previous = nullptr;
    // previous is kept from one list to the next, which ties the last content control to "About".
    // Content A, B gives the chain A, B, Button4, HelpButton and so on to Button1.
    for (auto chain : {content, {Button4, HelpButton, Button3, Button2, Button1}})
        for (QWidget *widget : chain) {
            if (previous)
                QWidget::setTabOrder(previous, widget);
            previous = widget;
        }
}

void TWizardForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A show by the window system, such as coming back from minimised, leaves the user's entries
    // and focus alone.
    if (event->spontaneous())
        return;
    RunGuarded([this] {
        if (ProLabel1)
            ProLabel1->setText(BytesToText(job_.Params.DeviceName));
        FormShow();
    });
    // Comes after FormShow, which may enable or disable the controls that the search looks at.
    FocusFirstControl();
}

// The page follows the button row in the focus chain, as the frame made the row first; from
// the page's first control Tab visits the page, then the row.
void TWizardForm::FocusFirstControl()
{
    if (focusForward_) {
        FocusForwardButton();
        return;
    }
    // The focus chain is a ring, so coming back to Button1 means that no control of the page fits
    // and the focus stays where it is.
    for (QWidget *widget = Button1->nextInFocusChain(); widget != Button1;
         widget = widget->nextInFocusChain()) {
        if (!content_->isAncestorOf(widget) || !(widget->focusPolicy() & Qt::TabFocus) ||
            !widget->isEnabled() || !widget->isVisibleTo(this))
            continue;
        // Tab enters a group of radio items at its chosen one.
        if (auto *radio = qobject_cast<QRadioButton *>(widget); radio && !radio->isChecked()) {
            // With the second of three items chosen, the first is passed over and the walk goes on
            // to the second. With none chosen, the first takes the focus.
            const auto items = radio->parentWidget()->findChildren<QRadioButton *>();
            if (std::any_of(items.begin(), items.end(),
                            [](const QRadioButton *item) { return item->isChecked(); }))
                continue;
        }
        widget->setFocus(Qt::TabFocusReason);
        return;
    }
}

void TWizardForm::FocusForwardButton()
{
    if (forward_ && forward_->isEnabled())
        forward_->setFocus(Qt::OtherFocusReason);
}

QString TWizardForm::DraggedFile(const QMimeData *data)
{
    // An empty result stands for anything but a single local file. IsProfileName is false for it,
    // so callers can pass the result straight on.
    if (!data || !data->hasUrls() || data->urls().size() != 1 ||
        !data->urls().front().isLocalFile())
        return {};
    return data->urls().front().toLocalFile();
}

bool TWizardForm::IsProfileName(const QString &file)
{
    return file.endsWith(QStringLiteral(".zvp"), Qt::CaseInsensitive);
}

void TWizardForm::OpenDroppedProfile(const QString &file)
{
    // The window changes only after the profile was opened. On the welcome window itself
    // ShowInstead would show and then hide the same window, hence the last test.
    if (job_.OpenProfile && job_.OpenProfile(file) && window_ != TWindow::Welcome)
        ShowInstead(TWindow::Welcome);
}

void TWizardForm::dragEnterEvent(QDragEnterEvent *event)
{
    if (IsProfileName(DraggedFile(event->mimeData())))
        event->acceptProposedAction();
}

void TWizardForm::dropEvent(QDropEvent *event)
{
    const QString file = DraggedFile(event->mimeData());
    if (!IsProfileName(file))
        return;
    event->acceptProposedAction();
    RunGuarded([&] { OpenDroppedProfile(file); });
}

void TWizardForm::keyPressEvent(QKeyEvent *event)
{
    QPushButton *target = nullptr;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A button with the focus takes Enter itself, as in every dialog.
        target = qobject_cast<QPushButton *>(focusWidget());
        if (!target)
            target = forward_;
        break;
    case Qt::Key_Escape:
        target = quit_;
        break;
    case Qt::Key_F1:
        // F1 opens this window's own topic, whereas the Help button opens the contents.
        RunGuarded([this] { ShowHelpTopic(WindowEntry(window_).HelpTopic); });
        return;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // Without a usable button, as on a last window that named no forward button, the key goes on
    // to QWidget.
    if (!target || !target->isEnabled() || !target->isVisible()) {
        QWidget::keyPressEvent(event);
        return;
    }
    // As a click would, a button that goes on takes the focus first, so the control that had
    // it finishes its entry; the quit question leaves the focus where it was.
    if (target != quit_)
        target->setFocus(Qt::OtherFocusReason);
    target->click();
}

void TWizardForm::closeEvent(QCloseEvent *event)
{
    bool quit = false;
    // quit stays false when the question itself fails, so the window then stays open.
    RunGuarded([&quit] { quit = ConfirmQuit(); });
    if (quit)
        event->accept();
    else
        event->ignore();
}

void TWizardForm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Puts the page's origin at the window's, which lets the .ui files use window coordinates.
    content_->setGeometry(rect());
}

void TWizardForm::QuitClick()
{
    // The answer isn't needed here, as ConfirmQuit ends the application itself; closeEvent needs
    // it to accept or refuse the close.
    ConfirmQuit();
}

void TWizardForm::AboutClick()
{
    ShowAboutBox();
}

void TWizardForm::HelpClick()
{
    ShowHelpContents();
}
