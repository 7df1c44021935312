#pragma once

#include "wizard/WizardForm.h"

#include <QString>

#include <memory>

namespace Ui {
class Tst7_screen3;
}

// Image file window: the flash image and, for devices with EEPROM, the EEPROM image.
class Tst7_screen3 : public TWizardForm {
    Q_OBJECT
public:
    Tst7_screen3();
    ~Tst7_screen3() override;

    std::unique_ptr<Ui::Tst7_screen3> ui;

protected:
    void FormShow() override;

private:
    void Button2Click();
    void Button3Click();
    void Button5Click();
    void Button6Click();

    // First folder of the flash image dialog: the working directory at creation.
    QString OpenDialog1InitialDir;
};

extern Tst7_screen3 *st7_screen3;
