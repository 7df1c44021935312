#include "wizard/Shell.h"

#include "platform/paths.h"
#include "wizard/Application.h"
#include "wizard/HelpViewer.h"
#include "wizard/MessageBox.h"
#include "wizard/WindowChain.h"
#include "wizard/WizardForm.h"
#include "wizard/windows/AboutUnit.h"
#include "wizard/windows/MainUnit.h"

#include <QApplication>

void CreateWizardForms(TWelcome welcome)
{
    if (welcome == TWelcome::Hidden)
        SetProgramIcon();
    for (const TWindowEntry &entry : WizardWindows()) {
        if (!entry.MadeAtStartUp)
            continue;
        TWizardForm *form = MakeWindow(entry.Window);
        if (entry.Window == TWindow::Welcome && welcome == TWelcome::ShownFirst) {
            form->show();
            // Sends the window to the screen now; the other windows don't exist yet, so no
            // input may be handled.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            // Decoding the icon's sizes would hold the window back; it follows a moment later.
            SetProgramIcon();
        }
    }
}

void DestroyWizardForms()
{
    THelpViewer::Release();
    delete AboutBox;
    AboutBox = nullptr;
    const auto &windows = WizardWindows();
    for (auto entry = windows.rbegin(); entry != windows.rend(); ++entry)
        DestroyWindow(entry->Window);
}

TAboutBox *MakeAboutBox()
{
    if (!AboutBox)
        AboutBox = new TAboutBox;
    return AboutBox;
}

void ShowAboutBox()
{
    MakeAboutBox();
    if (st7_screen1)
        AboutBox->move(st7_screen1->geometry().center() - AboutBox->rect().center());
    AboutBox->exec();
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
    SetCurrentDirectory(st7_screen1->StartDir);
    THelpViewer::Instance()->Show(QStringLiteral("HELPFILE.HLP"), QString::fromLatin1(anchor));
}
