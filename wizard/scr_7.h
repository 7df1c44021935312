#pragma once

#include "wizard/WizardForm.h"

#include <memory>

namespace Ui {
class Tst7_screen7;
}

// Upload and save window: runs the loader with the job and saves the job as a profile.
class Tst7_screen7 : public TWizardForm {
    Q_OBJECT
public:
    Tst7_screen7();
    ~Tst7_screen7() override;

    std::unique_ptr<Ui::Tst7_screen7> ui;

private:
    void Button3Click();
};

extern Tst7_screen7 *st7_screen7;
