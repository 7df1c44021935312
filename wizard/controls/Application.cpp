#include "wizard/controls/Application.h"

#include "core/version.h"
#include "wizard/controls/MessageBox.h"
#include "wizard/controls/TextBytes.h"

#include <clocale>
#include <csignal>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFont>
#include <QIcon>
#include <QImageReader>
#include <QKeyEvent>
#include <QLocale>
#include <QPixmap>
#include <QRadioButton>

namespace
{

// Some desktops' themes (GNOME's, GTK's) let Enter tick a check box, pick a radio item or open
// a list, as Space does. Here Enter on a choice goes to its window, which presses its forward
// or default button as on every other desktop; Space alone changes a choice. Returns the
// window that takes it, or nullptr for any other key or control.
QWidget *EnterForWindow(QObject *receiver, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !receiver->isWidgetType())
        return nullptr;
    const auto *key = static_cast<QKeyEvent *>(event);
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
        (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return nullptr;
    auto *widget = static_cast<QWidget *>(receiver);
    const auto *combo = qobject_cast<QComboBox *>(widget);
    const bool choice = qobject_cast<QCheckBox *>(widget) || qobject_cast<QRadioButton *>(widget) ||
                        (combo && !combo->isEditable());
    return choice && widget->window() != widget ? widget->window() : nullptr;
}

} // namespace

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    // The texts are English, and their numbers read the same in every language, as those of
    // "zelvane --upload" do; QApplication set the C library's locale from the environment, and
    // that stays for the characters of file names.
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale::c());
    setApplicationName(QStringLiteral("zelvane"));
    // The program file's own version; the About box shows the product's.
    setApplicationVersion(QString::fromLatin1(ProgramVersion));
    // Only the quit question ends the program; hiding the last window must not.
    setQuitOnLastWindowClosed(false);
    // The desktop matches the windows to the menu entry by its file name.
    setDesktopFileName(QStringLiteral("zelvane"));
    // Past the file-size limit a save then fails with a message, the old file kept, instead
    // of the signal ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    // The windows are laid out for "MS Sans Serif"; where it is missing, take the closest
    // sans-serif faces by metrics before the generic default.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Microsoft Sans Serif"),
                                QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                                QStringLiteral("Nimbus Sans"), QStringLiteral("DejaVu Sans")});
}

void SetProgramIcon()
{
    const QDir sizes(QStringLiteral(":/icons"));
    QIcon icon;
    for (const QString &name : sizes.entryList(QDir::Files)) {
        // Qt reads PNG itself; left to guess, it would load every image plugin to ask first.
        QImageReader reader(sizes.filePath(name), "png");
        reader.setAutoDetectImageFormat(false);
        icon.addPixmap(QPixmap::fromImage(reader.read()));
    }
    QApplication::setWindowIcon(icon);
}

TApplication *TApplication::Instance()
{
    return qobject_cast<TApplication *>(QCoreApplication::instance());
}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        if (QWidget *window = EnterForWindow(receiver, event))
            return QApplication::notify(window, event);
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        ShowException(error);
        return false;
    }
}

void TApplication::Terminate()
{
    terminated_ = true;
    // Not quit(): that would close every window first, and each close asks the question again.
    QCoreApplication::exit(0);
}

void ShowException(const std::exception &error)
{
    TMessageBox::Error(QApplication::activeWindow(), BytesToText(error.what()));
}

void RunGuarded(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const std::exception &error) {
        ShowException(error);
    }
}
