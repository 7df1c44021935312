#pragma once

#include "wizard/controls/TestAnswers.h"

#include <QString>

#include <optional>

class QWidget;

// One file dialog as a test saw it.
struct TShownDialog {
    bool Save;
    QString FirstFolder;
    QString Filter;
    QString Result; // empty when cancelled
    bool Answered;
};

// Open and save dialogs. Filters are given as "Description|pattern|Description|pattern".
// Like the dialogs the wizard's users know, confirming a file moves the process's working
// directory to that file's folder. In test mode no dialog is shown: each takes the next
// queued file name (or cancel) and is recorded; one with nothing queued is recorded as
// unanswered and cancels.
class TFileDialog : public TTestAnswers<std::optional<QString>, TShownDialog>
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

    // Relative names are taken inside the dialog's first folder.
    static void QueueFileName(const QString &fileName) { Queue(fileName); }
    static void QueueCancel() { Queue(std::nullopt); }
};
