#include "wizard/scr_5.h"

#include "ui_scr_5.h"
#include "wizard/scr_3.h"
#include "wizard/scr_6.h"
#include "wizard/Application.h"

#include <QPushButton>

Tst7_screen5 *st7_screen5 = nullptr;

namespace {

TWizardForm::TFrame Frame()
{
    TWizardForm::TFrame frame{QStringLiteral("ST7 Zelvane - Option bytes selection 1"), QSize(438, 300)};
    return frame;
}

}

Tst7_screen5::Tst7_screen5()
    : TWizardForm(Frame()), ui(std::make_unique<Ui::Tst7_screen5>())
{
    ui->setupUi(contentWidget());
    ConnectHandler(Button2, &QPushButton::clicked, this, &Tst7_screen5::Button2Click);
    ConnectHandler(Button3, &QPushButton::clicked, this, &Tst7_screen5::Button3Click);
}

Tst7_screen5::~Tst7_screen5() = default;

void Tst7_screen5::Button2Click()
{
    ShowInstead(st7_screen6);
}

void Tst7_screen5::Button3Click()
{
    ShowInstead(st7_screen3);
}
