// Times the image view on a full 60 KB flash image, run in the wizard's folder with the image
// file named on the command line: the first painted frame of the image window alone, then of
// the view opened from it with the image read and shown, in alternating rounds; then the
// hex list scrolled from top to bottom a page at a time, each frame painted before the next.
// Prints medians in milliseconds and the slowest frame.
#include "WizardFixture.h"

#include "wizard/Shell.h"
#include "wizard/controls/Application.h"
#include "wizard/windows/MainUnit.h"
#include "wizard/windows/scr_3.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace
{

// Notes the first paint of a widget once ready() holds.
class TPainted : public QObject
{
  public:
    TPainted(QWidget *widget, std::function<bool()> ready) : ready_(std::move(ready))
    {
        widget->installEventFilter(this);
    }
    bool Done = false;

  protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && ready_())
            Done = true;
        return false;
    }

  private:
    std::function<bool()> ready_;
};

void WaitFor(const bool &done)
{
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace

int main(int argc, char *argv[])
{
    TApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: image_view_bench DEVICE IMAGE\n");
        return 2;
    }
    const int rounds = 15;
    std::vector<double> window, view, frames;
    for (int round = 0; round < rounds + 2; ++round) {
        CreateWizardForms();
        st7_screen1->Params.DeviceName = argv[1];
        QElapsedTimer timer;
        timer.start();
        MakeWindow(TWindow::ImageFiles);
        Tst7_screen3 &form = *st7_screen3;
        TPainted windowPainted(form.findChild<QLineEdit *>(QStringLiteral("Edit1")),
                               [] { return true; });
        form.show();
        WaitFor(windowPainted.Done);
        const double windowMs = timer.nsecsElapsed() / 1e6;

        form.findChild<QLineEdit *>(QStringLiteral("Edit1"))
            ->setText(QString::fromLocal8Bit(argv[2]));
        timer.restart();
        form.findChild<QPushButton *>(QStringLiteral("Button8"))->click();
        QWidget *shown = TopLevelWindow("FlashView");
        auto *table = shown->findChild<QTableView *>(QStringLiteral("HexTable"));
        auto *summary = shown->findChild<QLabel *>(QStringLiteral("SummaryLabel"));
        TPainted viewPainted(table->viewport(),
                             [summary] { return summary->text() != QStringLiteral("Reading..."); });
        WaitFor(viewPainted.Done);
        const double viewMs = timer.nsecsElapsed() / 1e6;
        // Two rounds warm the caches.
        if (round >= 2) {
            window.push_back(windowMs);
            view.push_back(viewMs);
        }
        if (round == rounds + 1) {
            QScrollBar *bar = table->verticalScrollBar();
            for (int value = 0; value <= bar->maximum(); value += bar->pageStep()) {
                timer.restart();
                bar->setValue(value);
                table->viewport()->repaint();
                frames.push_back(timer.nsecsElapsed() / 1e6);
            }
        }
        DestroyWizardForms();
    }
    std::printf("  first frame  image window %.1f ms  view on the image %.1f ms  ratio %.2f\n",
                Median(window), Median(view), Median(view) / Median(window));
    const auto slow =
        std::count_if(frames.begin(), frames.end(), [](double ms) { return ms > 16; });
    std::printf("  scrolling    %zu frames, median %.2f ms, slowest %.2f ms, %zu over 16 ms  %s\n",
                frames.size(), Median(frames), *std::max_element(frames.begin(), frames.end()),
                std::size_t(slow), slow ? "(goal missed)" : "(goal met: no frame over 16 ms)");
    return 0;
}
