/*
 * Declares a wizard window with its generated controls, two button handlers and the pointer
 * through which other windows reach it.
 */
#pragma once

#include "wizard/WizardForm.h"

#include <memory>

namespace Ui {
class Tst7_screen6;
}

// Option window 2: oscillator and low voltage detection.
class Tst7_screen6 : public TWizardForm {
    Q_OBJECT
public:
    Tst7_screen6();
    ~Tst7_screen6() override;

    std::unique_ptr<Ui::Tst7_screen6> ui;

private:
    void Button2Click();
    void Button3Click();
};

extern Tst7_screen6 *st7_screen6;
