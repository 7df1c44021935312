/*
 * Asks for file names, either through a QFileDialog or, in test mode, from a queue of prepared
 * answers. Both public getters go through RunDialog, which makes that choice, and enter the chosen
 * file's folder only once the name is final. Saving adds a loop around it that completes the
 * suffix and asks before replacing a file. The test state sits in one process-wide hook, so tests
 * must reset it between cases.
 */
#include "wizard/FileDialog.h"

#include "platform/paths.h"
#include "wizard/MessageBox.h"
#include "wizard/TextBytes.h"

#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <deque>
#include <filesystem>

namespace {

struct THook {
    bool testMode = false;
    // An entry without a value is a queued cancel, which counts as answered; an empty queue is
    // what makes a dialog unanswered.
    std::deque<std::optional<QString>> answers;
    std::vector<TFileDialog::TShown> shown;
};

THook &Hook()
{
    static THook hook;
    return hook;
}

// Takes the next queued answer in test mode; nothing queued counts as a cancel.
std::optional<QString> QueuedAnswer(bool save, const QString &firstFolder, const QString &filter)
{
    THook &hook = Hook();
    // Answered is settled here, before the queue is popped. The filter is recorded as the caller
    // wrote it, not in Qt's form.
    TFileDialog::TShown dialog{save, firstFolder, filter, {}, !hook.answers.empty()};
    std::optional<QString> answer;
    if (hook.answers.empty()) {
        qWarning().noquote() << "Unanswered file dialog in" << firstFolder;
    } else {
        answer = hook.answers.front();
        hook.answers.pop_front();
    }
    if (answer) {
        // An empty first folder stands for the working directory. With the folder /jobs/a, the
        // answer "../b.zvp" becomes /jobs/b.zvp, while an absolute answer keeps its own folder.
        const QDir folder(firstFolder.isEmpty() ? BytesToText(CurrentDirectory()) : firstFolder);
        answer = QDir::cleanPath(folder.absoluteFilePath(*answer));
        dialog.Result = *answer;
    }
    hook.shown.push_back(dialog);
    return answer;
}

std::optional<QString> RunDialog(QWidget *parent, bool save, const QString &firstFolder,
                                 const QString &filter, const QString &defaultSuffix,
                                 const QString &fileName)
{
    // Test mode leaves before any widget is made. The default suffix and suggested name are not
    // used on this path, so GetSaveFileName has to complete the suffix itself.
    if (Hook().testMode)
        return QueuedAnswer(save, firstFolder, filter);

    QFileDialog dialog(parent, save ? QObject::tr("Save As") : QObject::tr("Open"), firstFolder,
                       TFileDialog::QtFilter(filter));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The overwrite question goes through our own box, so that tests can answer it.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setDefaultSuffix(defaultSuffix);
    if (!fileName.isEmpty())
        dialog.selectFile(fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

bool Exists(const std::string &path)
{
    // The error_code form returns false when the path cannot be examined, where the other form
    // would throw.
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

void EnterFolderOf(const QString &file)
{
    // This changes the directory for the whole process, so relative paths used afterwards resolve
    // against the new folder.
    SetCurrentDirectory(TextToBytes(QFileInfo(file).absolutePath()));
}

}

std::optional<QString> TFileDialog::GetOpenFileName(QWidget *parent, const QString &firstFolder,
                                                    const QString &filter,
                                                    const QString &defaultSuffix)
{
    std::optional<QString> file = RunDialog(parent, false, firstFolder, filter, defaultSuffix, {});
    if (file)
        EnterFolderOf(*file);
    return file;
}

std::optional<QString> TFileDialog::GetSaveFileName(QWidget *parent, const QString &firstFolder,
                                                    const QString &filter,
                                                    const QString &defaultSuffix,
                                                    const QString &fileName)
{
    // Declining the replacement shows the dialog again with the same folder and suggested name. In
    // test mode each round takes another queued answer, and an empty queue cancels, which ends the
    // loop.
    for (;;) {
        std::optional<QString> file =
            RunDialog(parent, true, firstFolder, filter, defaultSuffix, fileName);
        if (!file)
            return std::nullopt;
        // This must come before the existence check, so that the question is about the file really
        // meant: "board" with suffix "zvp" is checked as "board.zvp", while "board.txt" stays as
        // it is.
        if (!defaultSuffix.isEmpty() && QFileInfo(*file).suffix().isEmpty())
            *file += QLatin1Char('.') + defaultSuffix;
        if (Exists(TextToBytes(*file))
            && !TMessageBox::Confirm(parent, QStringLiteral("%1 already exists.\nDo you want to replace it?")
                                                 .arg(QDir::toNativeSeparators(*file)))) {
            continue;
        }
        EnterFolderOf(*file);
        return file;
    }
}

QString TFileDialog::QtFilter(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    // Parts are taken in pairs, and a last description without a pattern is dropped. "All files
    // (*.*)|*.*" becomes "All files (*.*) (*)", and patterns "*.a;*.b" become "(*.a *.b)".
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        // "*.*" means every file to the users of these filters; Qt would want a dot in the name.
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString &pattern : patterns)
            if (pattern == QLatin1String("*.*"))
                pattern = QStringLiteral("*");
        // The dialog hides this last bracket and shows the description as it was written.
        filters << QStringLiteral("%1 (%2)").arg(parts[i], patterns.join(QLatin1Char(' ')));
    }
    return filters.join(QStringLiteral(";;"));
}

void TFileDialog::SetTestMode(bool on)
{
    Hook().testMode = on;
}

void TFileDialog::QueueFileName(const QString &fileName)
{
    Hook().answers.emplace_back(fileName);
}

void TFileDialog::QueueCancel()
{
    Hook().answers.emplace_back(std::nullopt);
}

const std::vector<TFileDialog::TShown> &TFileDialog::Shown()
{
    return Hook().shown;
}

int TFileDialog::UnansweredCount()
{
    int count = 0;
    for (const TShown &dialog : Hook().shown)
        count += dialog.Answered ? 0 : 1;
    return count;
}

int TFileDialog::PendingAnswers()
{
    return static_cast<int>(Hook().answers.size());
}

void TFileDialog::ResetTestHooks()
{
    // Test mode itself stays as it was; only the queue and the record are emptied.
    Hook().answers.clear();
    Hook().shown.clear();
}
