#include "wizard/scr_6.h"

#include "ui_scr_6.h"
#include "wizard/scr_5.h"
#include "wizard/scr_8.h"
#include "wizard/Application.h"

#include <QPushButton>

Tst7_screen6 *st7_screen6 = nullptr;

namespace {

TWizardForm::TFrame Frame()
{
    TWizardForm::TFrame frame{QStringLiteral("ST7 Zelvane - Option byte selection 2"), QSize(437, 299)};
    return frame;
}

}

Tst7_screen6::Tst7_screen6()
    : TWizardForm(Frame()), ui(std::make_unique<Ui::Tst7_screen6>())
{
    ui->setupUi(contentWidget());
    ConnectHandler(Button2, &QPushButton::clicked, this, &Tst7_screen6::Button2Click);
    ConnectHandler(Button3, &QPushButton::clicked, this, &Tst7_screen6::Button3Click);
}

Tst7_screen6::~Tst7_screen6() = default;

void Tst7_screen6::Button2Click()
{
    ShowInstead(st7_screen8);
}

void Tst7_screen6::Button3Click()
{
    ShowInstead(st7_screen5);
}
