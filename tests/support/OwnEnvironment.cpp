/*
 * Rebuilds the process environment in three steps whose order matters: the restart on a private
 * bus comes first because it begins main anew, then the user's variables go, then the scratch home
 * is set. The two scoped types change one setting for a single test and put it back in their
 * destructors.
 */
#include "OwnEnvironment.h"

#include "temp_dir.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

extern char **environ;

namespace
{

// Runs the program again inside dbus-run-session, once: the marker tells the second run.
void EnterPrivateBus(int argc, char *argv[])
{
    // Second run: the marker goes, so that programs started from here don't inherit it.
    if (std::getenv("ZV_OWN_ENVIRONMENT")) {
        ::unsetenv("ZV_OWN_ENVIRONMENT");
        return;
    }
    ::setenv("ZV_OWN_ENVIRONMENT", "1", 1);
    std::vector<char *> command{const_cast<char *>("dbus-run-session"), const_cast<char *>("--")};
    command.insert(command.end(), argv, argv + argc);
    command.push_back(nullptr);
    ::execvp(command[0], command.data());
    // Reached only when execvp fails; on success it replaces this process and never returns.
    std::fprintf(stderr, "dbus-run-session could not be started: %s\n", std::strerror(errno));
    std::exit(1);
}

void ClearUserVariables()
{
    std::vector<std::string> names{"ZELVANE_PROGRAMMER_DIR"};
    // Names are only collected here, as unsetenv would change environ during the walk. The name
    // ends at "=": "QT_SCALE_FACTOR=2" gives its first 15 characters.
    for (char **entry = environ; *entry; ++entry) {
        const std::string name(*entry, std::strcspn(*entry, "="));
        if (name.rfind("QT_", 0) == 0 && name != "QT_QPA_PLATFORM" && name != "QT_SCALE_FACTOR")
            names.push_back(name);
    }
    const char *platform = std::getenv("QT_QPA_PLATFORM");
    const char *desktop = std::getenv("ZV_TEST_DESKTOP");
    // GTK's theme needs an X display of its own even when the windows are offscreen.
    if (platform && std::strcmp(platform, "offscreen") == 0 && !desktop) {
        names.push_back("DISPLAY");
        names.push_back("WAYLAND_DISPLAY");
    }
    for (const std::string &name : names)
        ::unsetenv(name.c_str());
    ::unsetenv("XDG_CURRENT_DESKTOP");
    if (!desktop)
        return;
    ::setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
    // Has to come after the loop above, which removes this variable along with the other QT_*
    // ones.
    if (std::strcmp(desktop, "gtk3") == 0)
        ::setenv("QT_QPA_PLATFORMTHEME", "gtk3", 1);
}

void MakeScratchHome()
{
    // Removed when the program ends.
    static const TTempDir scratch("zv-test-home");
    const std::string home = scratch / "home";
    const std::string runtime = scratch / "runtime";
    std::filesystem::create_directories(home);
    ::mkdir(runtime.c_str(), 0700);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (home + "/.local/state").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("XDG_DATA_DIRS", "/usr/local/share:/usr/share", 1);
    ::setenv("XDG_CONFIG_DIRS", "/etc/xdg", 1);
}

} // namespace

void OwnTestEnvironment(int argc, char *argv[], TBus bus)
{
    if (bus == TBus::Private)
        EnterPrivateBus(argc, argv);
    ClearUserVariables();
    MakeScratchHome();
}

// The current name is copied into a string, since later setlocale calls may overwrite the C
// library's own. The first name the system has wins; if none fits, the locale stays unchanged.
TScopedLocale::TScopedLocale(std::initializer_list<const char *> names)
    : previous_(std::setlocale(LC_ALL, nullptr))
{
    for (const char *name : names) {
        if (std::setlocale(LC_ALL, name)) {
            available_ = true;
            return;
        }
    }
}

TScopedLocale::~TScopedLocale()
{
    std::setlocale(LC_ALL, previous_.c_str());
}

TScopedVariable::TScopedVariable(const std::string &name, const std::optional<std::string> &value)
    : name_(name)
{
    // Left without a value when the variable was unset, so the destructor removes it instead of
    // setting it to "".
    if (const char *previous = std::getenv(name.c_str()))
        previous_ = previous;
    Set(value);
}

TScopedVariable::~TScopedVariable()
{
    Set(previous_);
}

// Leaves previous_ alone, so repeated calls still end in the value from before construction.
void TScopedVariable::Set(const std::optional<std::string> &value) const
{
    if (value)
        ::setenv(name_.c_str(), value->c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}
