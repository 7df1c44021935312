#include "job/exit_codes.h"
#include "job/faults.h"
#include "platform/execute.h"
#include "platform/paths.h"
#include "program/arguments.h"
#include "wizard/Shell.h"
#include "wizard/controls/Application.h"
#include "wizard/controls/TextBytes.h"
#include "wizard/windows/MainUnit.h"
#include "wizard/windows/Station.h"

#include <QDBusConnection>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

// The wizard and the station; zelvane starts this program in its own process for them.
int main(int argc, char *argv[])
{
    std::signal(SIGXFSZ, SIG_IGN);
    TArguments arguments = ParseArguments(std::vector<std::string>(argv + 1, argv + argc));
    // Started by hand with a command, it does what the command line does. A command zelvane
    // handed over means the two programs disagree; handing it back would never end.
    const bool handedOver = std::getenv(HandedOverVariable) != nullptr;
    unsetenv(HandedOverVariable);
    if (!OpensWindows(arguments.Action)) {
        try {
            if (handedOver)
                throw std::runtime_error(std::string(CommandLineProgramName) + " and " +
                                         WindowsProgramName + " in " + ProgramDirectory() +
                                         " are of different versions");
            RunProgramBeside(CommandLineProgramName, argv);
        } catch (...) {
            return ReportFault(std::cerr, ExitInternalError);
        }
    }
    TakeCallerDir(arguments);
    EndChildOnSignals();
    // The accessibility bridge connects to the session bus when the first text is set, and
    // the welcome window waited for it; connected while Qt loads its platform plugin, the
    // bus is ready by then. Qt takes the first thread that asks for its own as the main one.
    QThread::currentThread();
    std::thread sessionBus([] { QDBusConnection::sessionBus(); });
    TApplication application(argc, argv);
    sessionBus.join();
    if (arguments.Action == TArguments::Station) {
        const std::unique_ptr<TStation> station =
            TStation::Open(std::filesystem::absolute(arguments.Profile).string(),
                           {CurrentDirectory(), ProgramDirectory()});
        if (!station)
            return ExitJobRefused;
        station->show();
        // As the wizard's: decoding the icon's sizes would hold the window back.
        SetProgramIcon();
        return application.exec();
    }
    CreateWizardForms(TWelcome::ShownFirst);
    if (arguments.Action == TArguments::OpenProfile) {
        // Once the welcome window is up, so that an error box stands in front of it.
        const QString file = BytesToText(std::filesystem::absolute(arguments.Profile).string());
        QTimer::singleShot(0, st7_screen1,
                           [file] { RunGuarded([&] { st7_screen1->OpenProfile(file); }); });
    }
    const int code = application.exec();
    DestroyWizardForms();
    return code;
}
