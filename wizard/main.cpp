/*
 * Parses the command line and runs the action it names: the console actions return an exit code
 * without creating a Qt application, while the two window actions go on to the wizard's event
 * loop. The forms are created after the application object and destroyed before it.
 */
#include "files/arguments.h"
#include "files/batch_upload.h"
#include "platform/execute.h"
#include "platform/paths.h"
#include "wizard/Application.h"
#include "wizard/MainUnit.h"
#include "wizard/Shell.h"
#include "wizard/TextBytes.h"

#include <QTimer>

#include <filesystem>
#include <iostream>

int main(int argc, char *argv[])
{
    // Decided before any Qt object exists: the upload, help, version and usage errors need no
    // display and no platform plugin.
    const TArguments arguments = ParseArguments(std::vector<std::string>(argv + 1, argv + argc));
    switch (arguments.Action) {
    case TArguments::Help:
        std::cout << HelpText();
        return 0;
    case TArguments::Version:
        std::cout << "zelvane " << ProgramVersion << " (ST7 Zelvane v" << ProductVersion << ")\n";
        return 0;
    case TArguments::UsageError:
        std::cerr << "zelvane: " << arguments.Error << "\n" << UsageText();
        return ExitBadArguments;
    case TArguments::Upload:
        EndChildOnSignals();
        return RunBatchUpload(arguments.Profile, arguments.Port,
                              {CurrentDirectory(), ProgramDirectory()}, std::cout, std::cerr,
                              LoaderTimeoutMs, arguments.Json);
    case TArguments::Check:
        return RunJobCheck(arguments.Profile, arguments.Port,
                           {CurrentDirectory(), ProgramDirectory()}, std::cout, std::cerr,
                           arguments.Json);
    case TArguments::Records:
        return PrintRecords(arguments.Profile, arguments.Since, std::cout, std::cerr);
    case TArguments::CreateRecords:
        return CreateRecordTables(arguments.Profile, arguments.PrintSql, std::cout, std::cerr);
    case TArguments::Windows:
    case TArguments::OpenProfile:
        break;
    }

    EndChildOnSignals();
    TApplication application(argc, argv);
    CreateWizardForms(TWelcome::ShownFirst);
    // The path is made absolute now, against the directory the program was started in, before the
    // event loop runs.
    if (arguments.Action == TArguments::OpenProfile) {
        // Once the welcome window is up, so that an error box stands in front of it.
        const QString file = BytesToText(std::filesystem::absolute(arguments.Profile).string());
        // A zero timer fires only from the event loop that exec starts below. With st7_screen1 as
        // its context the call is dropped if that window is gone, and file is captured by value
        // because this block has ended by then.
        QTimer::singleShot(0, st7_screen1,
                           [file] { RunGuarded([&] { st7_screen1->OpenProfile(file); }); });
    }
    const int code = application.exec();
    // Widgets must be gone before the application object, which is a local and dies on return.
    DestroyWizardForms();
    return code;
}
