/*
 * Sets up the wizard's last window, for upload and saving, whose Button3 leads back to
 * st7_screen8.
 */
#include "wizard/scr_7.h"

#include "ui_scr_7.h"
#include "wizard/scr_8.h"
#include "wizard/Application.h"

#include <QPushButton>

Tst7_screen7 *st7_screen7 = nullptr;

namespace {

TWizardForm::TFrame Frame()
{
    TWizardForm::TFrame frame{QStringLiteral("ST7 Zelvane - Upload and setting saving"), QSize(438, 300)};
    frame.LastWindow = true;
    return frame;
}

}

Tst7_screen7::Tst7_screen7()
    : TWizardForm(Frame()), ui(std::make_unique<Ui::Tst7_screen7>())
{
    ui->setupUi(contentWidget());
    ConnectHandler(Button3, &QPushButton::clicked, this, &Tst7_screen7::Button3Click);
}

// Defaulted here because unique_ptr needs the complete Ui class, which ui_scr_7.h supplies, to
// delete it.
Tst7_screen7::~Tst7_screen7() = default;

void Tst7_screen7::Button3Click()
{
    ShowInstead(st7_screen8);
}
