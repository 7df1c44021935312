#pragma once

#include "core/params.h"
#include "wizard/FormInstance.h"
#include "wizard/WizardForm.h"

#include <memory>
#include <string>

namespace Ui
{
class Tst7_screen1;
}

// Welcome window and main window: greets the user and owns the job settings for the whole run.
class Tst7_screen1 : public TWizardForm
{
    Q_OBJECT
  public:
    Tst7_screen1();
    ~Tst7_screen1() override;

    TParams Params;
    // The working directory at creation; devices.ini and the help file are found here.
    std::string StartDir;

    // Restores the profile into the job settings and the later windows, as "Browse..." does.
    void OpenProfile(const QString &file);

  private:
    std::unique_ptr<Ui::Tst7_screen1> ui_;

    void Button5Click();
    // Shows the job settings in the device, image file and option windows.
    void ApplyParams();
};

extern TFormInstance<Tst7_screen1> st7_screen1;
