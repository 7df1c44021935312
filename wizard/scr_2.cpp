/*
 * Shows st7_screen3 or st7_screen1 in place of this window, depending on which of two buttons is
 * clicked.
 */
#include "wizard/scr_2.h"

#include "ui_scr_2.h"
#include "wizard/MainUnit.h"
#include "wizard/scr_3.h"
#include "wizard/Application.h"

#include <QPushButton>

Tst7_screen2 *st7_screen2 = nullptr;

namespace {

TWizardForm::TFrame Frame()
{
    TWizardForm::TFrame frame{QStringLiteral("ST7 Zelvane - Device Selection"), QSize(439, 301)};
    frame.DeviceLabel = false;
    return frame;
}

}

Tst7_screen2::Tst7_screen2()
    : TWizardForm(Frame()), ui(std::make_unique<Ui::Tst7_screen2>())
{
    ui->setupUi(contentWidget());
    ConnectHandler(Button2, &QPushButton::clicked, this, &Tst7_screen2::Button2Click);
    ConnectHandler(Button3, &QPushButton::clicked, this, &Tst7_screen2::Button3Click);
}

// Defined here, where ui_scr_2.h has made Ui::Tst7_screen2 a complete type; the unique_ptr could
// not delete it from the header's forward declaration.
Tst7_screen2::~Tst7_screen2() = default;

void Tst7_screen2::Button2Click()
{
    ShowInstead(st7_screen3);
}

void Tst7_screen2::Button3Click()
{
    ShowInstead(st7_screen1);
}
