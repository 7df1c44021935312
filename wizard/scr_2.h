#pragma once

#include "wizard/WizardForm.h"

#include <memory>

namespace Ui {
class Tst7_screen2;
}

// Device window: the user picks the target device from the catalogue.
class Tst7_screen2 : public TWizardForm {
    Q_OBJECT
public:
    Tst7_screen2();
    ~Tst7_screen2() override;

    std::unique_ptr<Ui::Tst7_screen2> ui;

    // Selects the entry equal to name without regard to case; none when there is no such entry.
    void SelectDevice(const QString &name);

private:
    void FormCreate();
    void Button2Click();
    void Button3Click();
};

extern Tst7_screen2 *st7_screen2;
