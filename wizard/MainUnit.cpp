#include "wizard/MainUnit.h"

#include "ui_MainUnit.h"
#include "wizard/scr_2.h"
#include "wizard/scr_3.h"
#include "ui_scr_3.h"
#include "wizard/scr_5.h"
#include "ui_scr_5.h"
#include "wizard/scr_6.h"
#include "ui_scr_6.h"
#include "wizard/Application.h"
#include "wizard/FileDialog.h"
#include "wizard/MessageBox.h"
#include "wizard/TextBytes.h"
#include "files/profile.h"
#include "platform/paths.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

Tst7_screen1 *st7_screen1 = nullptr;

namespace {

const QString ProfileFilter = QStringLiteral("Zelvane profile file (*.zvp)|*.zvp|All files (*.*)|*.*");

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
    ConnectHandler(ui->Button5, &QPushButton::clicked, this, &Tst7_screen1::Button5Click);
}

Tst7_screen1::~Tst7_screen1() = default;

void Tst7_screen1::Button2Click()
{
    ShowInstead(st7_screen2);
}

void Tst7_screen1::Button5Click()
{
    const auto file = TFileDialog::GetOpenFileName(this, BytesToText(StartDir),
                                                   ProfileFilter, QStringLiteral("zvp"));
    if (file)
        OpenProfile(*file);
}

// A file that is no profile at all would otherwise leave "ERROR" in every window; it is
// refused and nothing changes.
void Tst7_screen1::OpenProfile(const QString &file)
{
    TParams loaded = Params;
    if (!LoadProfile(TextToBytes(file), loaded)) {
        TMessageBox::Error(this, QStringLiteral("\"%1\" is not a Zelvane profile file.").arg(file));
        return;
    }
    Params = loaded;
    ApplyParams();
}

void Tst7_screen1::ApplyParams()
{
    st7_screen2->SelectDevice(BytesToText(Params.DeviceName));
    st7_screen3->ui->Edit1->setText(BytesToText(Params.FlashFile));
    st7_screen3->ui->Edit2->setText(BytesToText(Params.EEPROMFile));

    st7_screen5->ui->RadioGroup3->setItemIndex(Params.PortCInterrupt);
    st7_screen5->ui->ComboBox1->setCurrentIndex(Params.ReadOutProtection);
    st7_screen5->ui->CheckBox1->setChecked(Params.ResetOnHalt != 0);
    st7_screen5->ui->CheckBox2->setChecked(Params.ClockFilter != 0);
    st7_screen5->ui->CheckBox3->setChecked(Params.HardwareWatchdog != 0);

    st7_screen6->ui->RadioGroup1->setItemIndex(Params.Oscillator);
    st7_screen6->ui->RadioGroup2->setItemIndex(Params.LowVoltageDetect);
}
