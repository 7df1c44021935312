#include "wizard/scr_3.h"

#include "ui_scr_3.h"
#include "wizard/scr_2.h"
#include "wizard/scr_5.h"
#include "wizard/Application.h"

#include <QPushButton>

Tst7_screen3 *st7_screen3 = nullptr;

namespace {

TWizardForm::TFrame Frame()
{
    TWizardForm::TFrame frame{QStringLiteral("ST7 Zelvane - Device file selection"), QSize(438, 300)};
    frame.HelpButtonName = QStringLiteral("Button7");
    return frame;
}

}

Tst7_screen3::Tst7_screen3()
    : TWizardForm(Frame()), ui(std::make_unique<Ui::Tst7_screen3>())
{
    ui->setupUi(contentWidget());
    ConnectHandler(Button2, &QPushButton::clicked, this, &Tst7_screen3::Button2Click);
    ConnectHandler(Button3, &QPushButton::clicked, this, &Tst7_screen3::Button3Click);
}

Tst7_screen3::~Tst7_screen3() = default;

void Tst7_screen3::Button2Click()
{
    ShowInstead(st7_screen5);
}

void Tst7_screen3::Button3Click()
{
    ShowInstead(st7_screen2);
}
