#include "wizard/scr_3.h"

#include "ui_scr_3.h"
#include "wizard/MainUnit.h"
#include "wizard/scr_2.h"
#include "wizard/scr_5.h"
#include "wizard/Application.h"
#include "wizard/FileDialog.h"
#include "wizard/MessageBox.h"
#include "wizard/TextBytes.h"
#include "files/catalogue.h"
#include "files/image_file.h"
#include "platform/paths.h"

#include <QPushButton>

Tst7_screen3 *st7_screen3 = nullptr;

namespace {

const QString ImageFilter = QStringLiteral(
    "Motorola S format (*.s19)|*.s19|Intel Hex file (*.hex)|*.hex|All files (*.*)|*.*");

TWizardForm::TFrame Frame()
{
    TWizardForm::TFrame frame{QStringLiteral("ST7 Zelvane - Device file selection"), QSize(438, 300)};
    frame.HelpButtonName = QStringLiteral("Button7");
    return frame;
}

std::string FileName(const QString &text)
{
    return TextToBytes(text);
}

}

Tst7_screen3::Tst7_screen3()
    : TWizardForm(Frame()), ui(std::make_unique<Ui::Tst7_screen3>()),
      OpenDialog1InitialDir(BytesToText(CurrentDirectory()))
{
    ui->setupUi(contentWidget());
    ConnectHandler(Button2, &QPushButton::clicked, this, &Tst7_screen3::Button2Click);
    ConnectHandler(Button3, &QPushButton::clicked, this, &Tst7_screen3::Button3Click);
    ConnectHandler(ui->Button5, &QPushButton::clicked, this, &Tst7_screen3::Button5Click);
    ConnectHandler(ui->Button6, &QPushButton::clicked, this, &Tst7_screen3::Button6Click);
}

Tst7_screen3::~Tst7_screen3() = default;

void Tst7_screen3::FormShow()
{
    const bool eeprom = DeviceHasEEPROM(st7_screen1->StartDir, st7_screen1->Params.DeviceName);
    ui->Label4->setEnabled(eeprom);
    ui->Edit2->setEnabled(eeprom);
    ui->Button6->setEnabled(eeprom);
}

void Tst7_screen3::Button2Click()
{
    TParams &params = st7_screen1->Params;
    const QString flash = ui->Edit1->text();
    if (flash.isEmpty()) {
        TMessageBox::Error(this, QStringLiteral("You must select a valid flash file."));
        return;
    }
    if (!IsImageFile(FileName(flash))) {
        TMessageBox::Error(this, QStringLiteral("Not a valid Hex file."));
        return;
    }
    params.FlashFile = ShortPath(FileName(flash));

    const QString eeprom = ui->Edit2->text();
    if (!eeprom.isEmpty() && ShortPath(FileName(eeprom)).empty()) {
        TMessageBox::Error(this, QStringLiteral("File does not exist."));
        return;
    }
    params.EEPROMFile = eeprom.isEmpty() ? std::string() : ShortPath(FileName(eeprom));
    ShowInstead(st7_screen5);
}

void Tst7_screen3::Button3Click()
{
    ShowInstead(st7_screen2);
}

// A cancelled dialog leaves the field as it was.
void Tst7_screen3::Button5Click()
{
    if (const auto file = TFileDialog::GetOpenFileName(this, OpenDialog1InitialDir, ImageFilter,
                                                       QStringLiteral("hex")))
        ui->Edit1->setText(*file);
}

void Tst7_screen3::Button6Click()
{
    if (const auto file = TFileDialog::GetOpenFileName(this, QString(), ImageFilter))
        ui->Edit2->setText(*file);
}
