#pragma once

#include "platform/execute.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QStringDecoder>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <functional>
#include <string>

class QEventLoop;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// The loader's console: runs the loader and shows its output as it comes, the time it has
// been running, and at the end a line saying how it ended, until "OK" is pressed.
// "Stop", or closing it and confirming, stops a running loader. The run, records included,
// goes on a thread of its own: the wizard keeps painting but takes no input, as the loader
// has the job; a step on the records that lasts more than a second shows "Waiting for the
// records database…" until it ends.
// In test mode "OK" is pressed at once and the console's text is recorded.
class TLoaderConsole : public QDialog
{
    Q_OBJECT
  public:
    explicit TLoaderConsole(QWidget *parent = nullptr);
    ~TLoaderConsole() override;

    // Runs the command line with the time limit given. A loader that could not be started
    // shows no console; the result says why.
    ExecuteResult Run(const std::string &commandLine, int timeoutMs);

    // What an upload is given, callable from its thread: the loader's hooks, a way to tell the
    // user what it waits for, and the records' steps beginning (true) and ending.
    struct TUploadHooks {
        ExecuteHooks Loader;
        std::function<void(const std::string &)> Waiting;
        std::function<void(bool busy)> RecordsSteps;
    };
    // Runs an upload the same way, on a thread of its own. A wait that was stopped or timed out
    // ends as a run does.
    using TUploadRun = std::function<ExecuteResult(const TUploadHooks &hooks)>;
    ExecuteResult Run(const QString &program, const TUploadRun &upload, int timeoutMs);

    QString Text() const;
    QString ElapsedText() const;

    QPlainTextEdit *Output;
    QLabel *Elapsed;
    QLabel *Waiting; // "Waiting for the records database…" while a step on them lasts
    QLabel *Result;  // how the run ended, coloured as a warning unless the job was transferred
    QPushButton *StopButton;
    QPushButton *OKButton;

    static void SetTestMode(bool on);
    // The text of every console run in test mode, oldest first.
    static const QStringList &Transcripts();
    static void ResetTestHooks();

  protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

  private:
    void RequestStop();
    void Append(const QString &text);
    void Appear();
    void Tick();
    void RecordsStep(bool busy);

    bool running_ = false;
    std::atomic<bool> stopRequested_{false};
    QEventLoop *loop_ = nullptr; // of the run, left to take the user's input once shown
    QTimer recordsWait_;
    qint64 stoppedAtMs_ = 0;
    QElapsedTimer clock_;
    qint64 shownSeconds_ = -1;
    QStringDecoder decoder_;
};
