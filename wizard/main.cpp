#include "wizard/Application.h"
#include "wizard/Shell.h"

int main(int argc, char *argv[])
{
    TApplication application(argc, argv);
    CreateWizardForms(TWelcome::ShownFirst);
    const int code = application.exec();
    DestroyWizardForms();
    return code;
}
