/*
 * Asks the user for a file to open or save, through Qt's dialog or, in test mode, from answers
 * queued by the test. Both public calls go through RunDialog, which picks between the two, and an
 * empty result means cancelled. A chosen file's folder becomes the current directory; a cancel
 * leaves it alone. Saving also completes the name with the default suffix and asks before
 * replacing a file.
 */
#include "wizard/controls/FileDialog.h"

#include "platform/paths.h"
#include "wizard/controls/MessageBox.h"
#include "wizard/controls/TextBytes.h"

#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <filesystem>

namespace
{

// Takes the next queued answer in test mode; nothing queued counts as a cancel.
std::optional<QString> QueuedAnswer(bool save, const QString &firstFolder, const QString &filter)
{
    std::optional<QString> answer;
    // Answered and answer are tested apart, because a test may queue an empty answer to play a
    // cancel, which is not the same as queuing none.
    TShownDialog dialog{save, firstFolder, filter, {}, TFileDialog::Take(answer)};
    if (!dialog.Answered)
        qWarning().noquote() << "Unanswered file dialog in" << firstFolder;
    if (answer) {
        // A test may queue a relative name: "../b.s19" with first folder "/work/a" becomes
        // "/work/b.s19". An absolute name is kept, whatever the folder.
        const QDir folder(firstFolder.isEmpty() ? BytesToText(CurrentDirectory()) : firstFolder);
        answer = QDir::cleanPath(folder.absoluteFilePath(*answer));
        dialog.Result = *answer;
    }
    // Noted last, so that the record holds the resolved path, and noted for cancels too.
    TFileDialog::Note(dialog);
    return answer;
}

std::optional<QString> RunDialog(QWidget *parent, bool save, const QString &firstFolder,
                                 const QString &filter, const QString &defaultSuffix,
                                 const QString &fileName)
{
    if (TFileDialog::TestMode())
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
    // With an error code the check does not throw; a path that cannot be examined counts as
    // absent.
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

// Changes the directory of the whole process, so relative paths used afterwards start from there.
void EnterFolderOf(const QString &file)
{
    SetCurrentDirectory(TextToBytes(QFileInfo(file).absolutePath()));
}

} // namespace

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
    // Refusing to replace a file brings the dialog back with the first folder and name; a cancel
    // ends the loop. In test mode each round takes another queued answer.
    for (;;) {
        std::optional<QString> file =
            RunDialog(parent, true, firstFolder, filter, defaultSuffix, fileName);
        if (!file)
            return std::nullopt;
        // Done before the existence check, so that the question is about the final name. With
        // suffix "s19", "job" becomes "job.s19", while "job.v1" already has a suffix and stays.
        if (!defaultSuffix.isEmpty() && QFileInfo(*file).suffix().isEmpty())
            *file += QLatin1Char('.') + defaultSuffix;
        if (Exists(TextToBytes(*file)) &&
            !TMessageBox::Confirm(parent,
                                  QStringLiteral("%1 already exists.\nDo you want to replace it?")
                                      .arg(QDir::toNativeSeparators(*file)))) {
            continue;
        }
        EnterFolderOf(*file);
        return file;
    }
}

// Turns pairs of description and patterns into Qt's form: "Images|*.s19;*.hex|All|*.*" gives
// "Images (*.s19 *.hex);;All (*)". A last description without patterns is dropped, and an empty
// filter gives an empty string.
QString TFileDialog::QtFilter(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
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
