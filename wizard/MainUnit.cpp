#include "wizard/MainUnit.h"

#include "ui_MainUnit.h"
#include "wizard/scr_2.h"
#include "wizard/Application.h"
#include "platform/paths.h"

#include <QPushButton>

Tst7_screen1 *st7_screen1 = nullptr;

namespace {

TWizardForm::TFrame Frame()
{
    TWizardForm::TFrame frame{QStringLiteral("ST7 Zelvane - Welcome"), QSize(438, 300)};
    frame.DeviceLabel = false;
    return frame;
}

}

Tst7_screen1::Tst7_screen1()
    : TWizardForm(Frame()), ui(std::make_unique<Ui::Tst7_screen1>()), StartDir(CurrentDirectory())
{
    ui->setupUi(contentWidget());
    Button3->setEnabled(false);
    ConnectHandler(Button2, &QPushButton::clicked, this, &Tst7_screen1::Button2Click);
}

Tst7_screen1::~Tst7_screen1() = default;

void Tst7_screen1::Button2Click()
{
    ShowInstead(st7_screen2);
}
