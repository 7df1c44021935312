// Renders every wizard window, the About box and the help viewer to PNG files in the folder
// given, started from a folder holding devices.ini and HELPFILE.HLP.
#include "wizard/AboutUnit.h"
#include "wizard/Application.h"
#include "wizard/HelpViewer.h"
#include "wizard/MainUnit.h"
#include "wizard/MessageBox.h"
#include "wizard/Shell.h"
#include "wizard/scr_2.h"
#include "wizard/scr_3.h"
#include "wizard/scr_5.h"
#include "wizard/scr_6.h"
#include "wizard/scr_7.h"
#include "wizard/scr_8.h"

#include <QDir>
#include <QFontInfo>
#include <QTest>

#include <cstdio>

namespace {

bool Save(QWidget *window, const QString &folder, const QString &name)
{
    window->show();
    QApplication::processEvents();
    if (!QTest::qWaitForWindowExposed(window))
        std::fprintf(stderr, "%s was never exposed\n", qPrintable(name));
    QTest::qWait(50);
    const QString file = QDir(folder).filePath(name + QStringLiteral(".png"));
    const bool saved = window->grab().save(file);
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(file));
    window->hide();
    return saved;
}

}

int main(int argc, char *argv[])
{
    TApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: zv_screenshots <output folder>\n");
        return 2;
    }
    // Nobody is there to answer a box: record it instead of waiting for a click.
    TMessageBox::SetTestMode(true);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);

    CreateWizardForms();
    st7_screen1->Params.DeviceName = "ST72F324J6";
    const struct {
        QWidget *window;
        const char *name;
    } windows[] = {
        {st7_screen1, "1_welcome"},          {st7_screen2, "2_device"},
        {st7_screen3, "3_image_files"},      {st7_screen5, "4_option_bytes_1"},
        {st7_screen6, "5_option_bytes_2"},   {st7_screen8, "6_port_and_timing"},
        {st7_screen7, "7_upload_and_save"},  {AboutBox, "8_about"},
    };
    std::printf("window font: %s\n", qPrintable(QFontInfo(st7_screen1->font()).family()));
    bool ok = true;
    for (const auto &entry : windows)
        ok = Save(entry.window, folder, QString::fromLatin1(entry.name)) && ok;

    RunGuarded([] { ShowHelpContents(); });
    if (THelpViewer *viewer = THelpViewer::Existing())
        ok = Save(viewer, folder, QStringLiteral("9_help")) && ok;
    else
        ok = false;

    for (const TMessageBox::TShown &box : TMessageBox::Shown())
        std::fprintf(stderr, "%s: %s\n", qPrintable(box.Title), qPrintable(box.Text));
    DestroyWizardForms();
    return ok && TMessageBox::Shown().empty() ? 0 : 1;
}
