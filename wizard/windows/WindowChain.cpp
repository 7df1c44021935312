/*
 * Keeps the table that gives the wizard its order and captions, and makes, finds and deletes the
 * global instance of each window. OnGlobal turns a TWindow into the matching global pointer, and
 * MakeWindow, ExistingWindow and DestroyWindow differ only in the action they pass to it. A window
 * made here is also entered in the job list held by the welcome window, and taken out again on
 * deletion, so pointer and list have to change together.
 */
#include "wizard/windows/WindowChain.h"

#include "platform/paths.h"
#include "wizard/controls/Application.h"
#include "wizard/controls/HelpViewer.h"
#include "wizard/controls/MessageBox.h"
#include "wizard/windows/MainUnit.h"
#include "wizard/windows/scr_2.h"
#include "wizard/windows/scr_3.h"
#include "wizard/windows/scr_5.h"
#include "wizard/windows/scr_6.h"
#include "wizard/windows/scr_7.h"
#include "wizard/windows/scr_8.h"

#include <QApplication>

#include <algorithm>
#include <type_traits>

namespace
{

using W = TWindow;
constexpr bool AtStartUp = true, WhenFirstUsed = false;

// The device window reads the catalogue as it is made, so it is made at start-up, where a
// catalogue that can't be read is reported.
constexpr std::array<TWindowEntry, WindowCount> Windows{{
    {W::Welcome, "ST7 Zelvane - Welcome", "welcome", std::nullopt, W::Device, AtStartUp},
    {W::Device, "ST7 Zelvane - Device Selection", "device", W::Welcome, W::ImageFiles, AtStartUp},
    {W::ImageFiles, "ST7 Zelvane - Device file selection", "files", W::Device, W::Options1,
     WhenFirstUsed},
    {W::Options1, "ST7 Zelvane - Option bytes selection 1", "options1", W::ImageFiles, W::Options2,
     WhenFirstUsed},
    {W::Options2, "ST7 Zelvane - Option byte selection 2", "options2", W::Options1, W::Port,
     WhenFirstUsed},
    {W::Upload, "ST7 Zelvane - Upload and setting saving", "upload", W::Port, std::nullopt,
     WhenFirstUsed},
    {W::Port, "ST7 Zelvane - Port selection and timing", "port", W::Options2, W::Upload,
     WhenFirstUsed},
}};

// WindowEntry looks a window up by its place in the table.
constexpr bool InOrderOfTWindow()
{
    // Upload stands before Port although the flow visits Port first: place follows TWindow, and
    // only Previous and Next give the flow.
    for (std::size_t i = 0; i < Windows.size(); ++i)
        if (static_cast<std::size_t>(Windows[i].Window) != i)
            return false;
    return true;
}
static_assert(InOrderOfTWindow(), "the table lists the windows in the order of TWindow");

Tst7_screen1 *Welcome()
{
    if (!st7_screen1) {
        st7_screen1 = new Tst7_screen1;
        // The job is a member of the welcome window, so the window can be entered in the list only
        // once it is constructed.
        st7_screen1->Job.Windows.push_back(st7_screen1);
    }
    return st7_screen1;
}

// Runs action on the global instance of the window, as a reference to the pointer.
template <typename Action> auto OnGlobal(TWindow window, Action action)
{
    // Each case passes a pointer of another type, so action has to be generic and give the same
    // return type for all of them.
    switch (window) {
    case W::Welcome:
        return action(st7_screen1);
    case W::Device:
        return action(st7_screen2);
    case W::ImageFiles:
        return action(st7_screen3);
    case W::Options1:
        return action(st7_screen5);
    case W::Options2:
        return action(st7_screen6);
    case W::Upload:
        return action(st7_screen7);
    case W::Port:
        break;
    }
    return action(st7_screen8);
}

} // namespace

const std::array<TWindowEntry, WindowCount> &WizardWindows()
{
    return Windows;
}

const TWindowEntry &WindowEntry(TWindow window)
{
    return Windows[static_cast<std::size_t>(window)];
}

TWizardForm *MakeWindow(TWindow window)
{
    return OnGlobal(window, [](auto *&global) -> TWizardForm * {
        using TForm = std::remove_reference_t<decltype(*global)>;
        if constexpr (std::is_same_v<TForm, Tst7_screen1>) {
            return Welcome();
        } else {
            if (!global) {
                // Asking for Port first on a fresh start makes Welcome, then Port, and leaves both
                // in Windows in that order.
                TWizardJob &job = Welcome()->Job;
                global = new TForm(job);
                job.Windows.push_back(global);
            }
            return global;
        }
    });
}

TWizardForm *ExistingWindow(TWindow window)
{
    return OnGlobal(window, [](auto *global) -> TWizardForm * { return global; });
}

void DestroyWindow(TWindow window)
{
    OnGlobal(window, [](auto *&global) {
        if (!global)
            return;
        // The list goes with the welcome window, so a window deleted after it has nothing to be
        // taken from. The welcome window itself leaves the list before its delete.
        if (st7_screen1) {
            auto &windows = st7_screen1->Job.Windows;
            windows.erase(std::remove(windows.begin(), windows.end(), global), windows.end());
        }
        delete global;
        // With the pointer cleared, a second call does nothing and MakeWindow builds the window
        // anew.
        global = nullptr;
    });
}

bool ConfirmQuit()
{
    if (!TMessageBox::Confirm(QApplication::activeWindow(),
                              QStringLiteral("Are you sure you want to quit ?")))
        return false;
    if (TApplication *application = TApplication::Instance())
        application->Terminate();
    else
        QCoreApplication::exit(0);
    return true;
}

void ShowHelpContents()
{
    ShowHelpTopic("");
}

void ShowHelpTopic(const char *anchor)
{
    MakeWindow(TWindow::Welcome);
    // The help file is opened by a bare name, so the working directory has to be the start folder
    // first.
    SetCurrentDirectory(st7_screen1->StartDir);
    THelpViewer::Instance()->Show(QStringLiteral("HELPFILE.HLP"), QString::fromLatin1(anchor));
}
