#pragma once

#include <QApplication>
#include <QString>

#include <exception>
#include <functional>
#include <utility>

// The wizard's application object: the one way out of the program, and the
// backstop that shows an exception escaping any event handler instead of ending the program.
class TApplication : public QApplication
{
    Q_OBJECT
  public:
    TApplication(int &argc, char **argv);

    static TApplication *Instance();

    bool notify(QObject *receiver, QEvent *event) override;

    // Stops the event loop; nothing is saved.
    void Terminate();
    bool Terminated() const { return terminated_; }
    void ResetTerminated() { terminated_ = false; }

  private:
    bool terminated_ = false;
};

// Every window, box and console takes the program's icon, also those already made.
void SetProgramIcon();

// Shows the exception's text in an error box; the event loop goes on.
void ShowException(const std::exception &error);

// Runs one event handler, showing any exception it raises.
void RunGuarded(const std::function<void()> &handler);

// Connects a signal to a window's handler method so that an exception raised by the handler
// is shown rather than unwinding into Qt, parts of which are built without exception support.
template <typename Sender, typename Signal, typename Receiver, typename Method>
QMetaObject::Connection ConnectHandler(Sender *sender, Signal signal, Receiver *receiver,
                                       Method handler)
{
    return QObject::connect(sender, signal, receiver,
                            [receiver, handler] { RunGuarded([&] { (receiver->*handler)(); }); });
}
