#pragma once

#include <QString>

#include <optional>
#include <vector>

class QWidget;

// Open and save dialogs. Filters are given as "Description|pattern|Description|pattern".
// Like the dialogs the wizard's users know, confirming a file moves the process's working
// directory to that file's folder. In test mode no dialog is shown: each takes the next
// queued file name (or cancel) and is recorded; one with nothing queued is recorded as
// unanswered and cancels.
class TFileDialog
{
  public:
    // The chosen existing file, or nothing when cancelled.
    static std::optional<QString> GetOpenFileName(QWidget *parent, const QString &firstFolder,
                                                  const QString &filter,
                                                  const QString &defaultSuffix = {});
    // The chosen file, or nothing when cancelled; asks before replacing an existing file.
    static std::optional<QString> GetSaveFileName(QWidget *parent, const QString &firstFolder,
                                                  const QString &filter,
                                                  const QString &defaultSuffix,
                                                  const QString &fileName = {});

    // "Text (*.txt)|*.txt|All files (*.*)|*.*" in the form QFileDialog takes.
    static QString QtFilter(const QString &filter);

    struct TShown {
        bool Save;
        QString FirstFolder;
        QString Filter;
        QString Result; // empty when cancelled
        bool Answered;
    };

    static void SetTestMode(bool on);
    // Relative names are taken inside the dialog's first folder.
    static void QueueFileName(const QString &fileName);
    static void QueueCancel();
    static const std::vector<TShown> &Shown();
    static int UnansweredCount();
    static int PendingAnswers();
    static void ResetTestHooks();
};
