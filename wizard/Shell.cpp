#include "wizard/Shell.h"

#include "platform/paths.h"
#include "wizard/controls/Application.h"
#include "wizard/controls/HelpViewer.h"
#include "wizard/controls/MessageBox.h"
#include "wizard/windows/AboutUnit.h"
#include "wizard/windows/MainUnit.h"
#include "wizard/windows/WindowChain.h"
#include "wizard/windows/WizardForm.h"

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
