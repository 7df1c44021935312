#include "wizard/Shell.h"

#include "platform/paths.h"
#include "wizard/AboutUnit.h"
#include "wizard/Application.h"
#include "wizard/HelpViewer.h"
#include "wizard/MainUnit.h"
#include "wizard/MessageBox.h"
#include "wizard/scr_2.h"
#include "wizard/scr_3.h"
#include "wizard/scr_5.h"
#include "wizard/scr_6.h"
#include "wizard/scr_7.h"
#include "wizard/scr_8.h"

#include <QApplication>

namespace {

template <typename Form>
void Destroy(Form *&form)
{
    delete form;
    form = nullptr;
}

}

void CreateWizardForms(TWelcome welcome)
{
    st7_screen1 = new Tst7_screen1;
    if (welcome == TWelcome::ShownFirst) {
        st7_screen1->show();
        // Sends the window to the screen now; the other windows don't exist yet, so no input
        // may be handled.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    st7_screen2 = new Tst7_screen2;
    st7_screen3 = new Tst7_screen3;
    st7_screen5 = new Tst7_screen5;
    st7_screen6 = new Tst7_screen6;
    st7_screen7 = new Tst7_screen7;
    st7_screen8 = new Tst7_screen8;
    AboutBox = new TAboutBox;
}

void DestroyWizardForms()
{
    THelpViewer::Release();
    Destroy(AboutBox);
    Destroy(st7_screen8);
    Destroy(st7_screen7);
    Destroy(st7_screen6);
    Destroy(st7_screen5);
    Destroy(st7_screen3);
    Destroy(st7_screen2);
    Destroy(st7_screen1);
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
    SetCurrentDirectory(st7_screen1->StartDir);
    THelpViewer::Instance()->ShowContents(QStringLiteral("HELPFILE.HLP"));
}
