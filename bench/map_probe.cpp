// Starts a program and reports how long it took until its first top-level window was mapped
// on the X server, and its peak resident memory by then. The map is seen as a MapNotify on
// the root window, selected before the program starts, so nothing is polled.
//
//   map_probe SETTLE_MS PROGRAM [ARGUMENTS...]
//
// prints "<microseconds to the map> <peak resident KiB>" and ends the program. SETTLE_MS
// lets the program paint its window before its peak memory is read.

#include <xcb/xcb.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace
{

constexpr int MapTimeoutMs = 30000;

[[noreturn]] void Fail(const std::string &what)
{
    std::fprintf(stderr, "map_probe: %s\n", what.c_str());
    std::exit(2);
}

// The kernel's high-water mark of the program's own memory; wait4's ru_maxrss would also
// count what it inherited from this process before exec.
long PeakResidentKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    Fail("no VmHWM for process " + std::to_string(pid));
}

bool IsTopLevelMap(xcb_generic_event_t *event)
{
    return (event->response_type & 0x7F) == XCB_MAP_NOTIFY &&
           !reinterpret_cast<xcb_map_notify_event_t *>(event)->override_redirect;
}

// Waits for the first MapNotify of a top-level window, or for the program to end first.
bool AwaitMap(xcb_connection_t *connection, int pidfd)
{
    pollfd fds[2] = {{xcb_get_file_descriptor(connection), POLLIN, 0}, {pidfd, POLLIN, 0}};
    for (;;) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
            const bool mapped = IsTopLevelMap(event);
            std::free(event);
            if (mapped)
                return true;
        }
        if (xcb_connection_has_error(connection))
            Fail("lost the X connection");
        const int ready = poll(fds, 2, MapTimeoutMs);
        if (ready == 0)
            Fail("no window was mapped within " + std::to_string(MapTimeoutMs / 1000) + " s");
        if (ready < 0 && errno != EINTR)
            Fail(std::string("poll: ") + std::strerror(errno));
        if (fds[1].revents & POLLIN)
            return false;
    }
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 3)
        Fail("usage: map_probe SETTLE_MS PROGRAM [ARGUMENTS...]");
    const int settleMs = std::atoi(argv[1]);

    int screenNumber = 0;
    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t *)> connection(
        xcb_connect(nullptr, &screenNumber), xcb_disconnect);
    if (xcb_connection_has_error(connection.get()))
        Fail("cannot open the X display");
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // Checked, so the selection is in force before the program starts.
    if (xcb_generic_error_t *error = xcb_request_check(
            connection.get(),
            xcb_change_window_attributes_checked(connection.get(), screens.data->root,
                                                 XCB_CW_EVENT_MASK, &mask))) {
        std::free(error);
        Fail("cannot watch the root window");
    }

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (const int error = posix_spawn(&pid, argv[2], nullptr, nullptr, argv + 2, environ))
        Fail(std::string("cannot start ") + argv[2] + ": " + std::strerror(error));
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0)
        Fail(std::string("pidfd_open: ") + std::strerror(errno));

    const bool mapped = AwaitMap(connection.get(), pidfd);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    if (!mapped) {
        waitpid(pid, nullptr, 0);
        Fail(std::string(argv[2]) + " ended before it showed a window");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
    const long peak = PeakResidentKiB(pid);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    std::printf("%lld %ld\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count()),
                peak);
    return 0;
}
