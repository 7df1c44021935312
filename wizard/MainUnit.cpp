/*
 * Shows the welcome window and loads a chosen profile into the job settings. Button5Click asks for
 * the file, OpenProfile reads it into a copy and commits that only on success, and ApplyParams
 * then hands the settings to the four later windows. Params is the shared state, so it must be
 * assigned before ApplyParams runs.
 */
#include "wizard/MainUnit.h"

#include "files/profile.h"
#include "platform/paths.h"
#include "ui_MainUnit.h"
#include "wizard/Application.h"
#include "wizard/FileDialog.h"
#include "wizard/MessageBox.h"
#include "wizard/TextBytes.h"
#include "wizard/scr_2.h"
#include "wizard/scr_3.h"
#include "wizard/scr_5.h"
#include "wizard/scr_6.h"

#include <QPushButton>

TFormInstance<Tst7_screen1> st7_screen1;

namespace
{

const QString ProfileFilter =
    QStringLiteral("Zelvane profile file (*.zvp)|*.zvp|All files (*.*)|*.*");

TWizardForm::TFrame Frame()
{
    TWizardForm::TFrame frame{TWindow::Welcome, QSize(438, 300)};
    frame.DeviceLabel = false;
    return frame;
}

} // namespace

// StartDir is taken at construction because confirming a file dialog later moves the working
// directory. The window therefore has to exist before the first such dialog.
Tst7_screen1::Tst7_screen1()
    : TWizardForm(Frame()), StartDir(CurrentDirectory()), ui_(std::make_unique<Ui::Tst7_screen1>())
{
    // Creates the controls, so it must come before ui_->Button5 is used.
    ui_->setupUi(contentWidget());
    ConnectHandler(Button2, &QPushButton::clicked, this, &Tst7_screen1::GoNext);
    ConnectHandler(ui_->Button5, &QPushButton::clicked, this, &Tst7_screen1::Button5Click);
}

// Defined here, where Ui::Tst7_screen1 is a complete type, as deleting it through the unique_ptr
// requires.
Tst7_screen1::~Tst7_screen1() = default;

void Tst7_screen1::Button5Click()
{
    const auto file = TFileDialog::GetOpenFileName(this, BytesToText(StartDir), ProfileFilter,
                                                   QStringLiteral("zvp"));
    if (file)
        OpenProfile(*file);
}

// A file that is no profile at all would otherwise leave "ERROR" in every window; it is
// refused and nothing changes.
void Tst7_screen1::OpenProfile(const QString &file)
{
    // Loading works on a copy, so a refused file cannot leave Params half changed.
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
    // Using -> makes any of these windows that does not exist yet, so opening a profile creates
    // all four.
    st7_screen2->ShowSettings(Params);
    st7_screen3->ShowSettings(Params);
    st7_screen5->ShowSettings(Params);
    st7_screen6->ShowSettings(Params);
}
