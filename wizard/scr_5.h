#pragma once

#include "wizard/WizardForm.h"

#include <memory>

namespace Ui {
class Tst7_screen5;
}

// Option window 1: port C interrupt routing, security and three switches.
class Tst7_screen5 : public TWizardForm {
    Q_OBJECT
public:
    Tst7_screen5();
    ~Tst7_screen5() override;

    std::unique_ptr<Ui::Tst7_screen5> ui;

protected:
    void FormShow() override;

private:
    void Button2Click();
    void Button3Click();
};

extern Tst7_screen5 *st7_screen5;
