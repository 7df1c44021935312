#include "wizard/Application.h"
#include "wizard/MainUnit.h"
#include "wizard/Shell.h"

int main(int argc, char *argv[])
{
    TApplication application(argc, argv);
    CreateWizardForms();
    st7_screen1->show();
    const int code = application.exec();
    DestroyWizardForms();
    return code;
}
