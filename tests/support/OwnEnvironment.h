#pragma once

#include <initializer_list>
#include <optional>
#include <string>

// Gives a test program the environment it relies on, whatever the user's session holds, so
// that it passes alike on CI and on a desktop. Called first thing in main, before any Qt
// object exists:
//  - with PrivateBus, the program runs itself again inside a private session bus
//    (dbus-run-session), so nothing reaches the user's bus or starts one of its own;
//  - a scratch home with its own XDG folders, removed when the program ends;
//  - none of the user's variables that the program or Qt read: ZELVANE_PROGRAMMER_DIR and
//    every QT_* but QT_QPA_PLATFORM and QT_SCALE_FACTOR, which the tests set on purpose;
//    offscreen, no DISPLAY or WAYLAND_DISPLAY either; no XDG_CURRENT_DESKTOP;
//  - with ZV_TEST_DESKTOP set, a GNOME-like desktop as the test asks for it: "gnome" is
//    XDG_CURRENT_DESKTOP=GNOME (Qt then takes GNOME's theme on X), "gtk3" that and GTK's
//    platform theme; the display is kept, as GTK needs one.
// LANG and LC_* are left as they are: the program must work in any language, and a test that
// depends on one sets it itself (ScopedLocale).
enum class TBus { None, Private };
void OwnTestEnvironment(int argc, char *argv[], TBus bus);

// Switches the C library's locale (all categories) for as long as it lives; Available() is
// false when the system has none of the names asked for.
class TScopedLocale
{
  public:
    explicit TScopedLocale(std::initializer_list<const char *> names);
    ~TScopedLocale();
    TScopedLocale(const TScopedLocale &) = delete;
    TScopedLocale &operator=(const TScopedLocale &) = delete;

    bool Available() const { return available_; }

  private:
    std::string previous_;
    bool available_ = false;
};

// Sets one environment variable, or with no value removes it, for as long as it lives; then
// puts back what the environment held before.
class TScopedVariable
{
  public:
    TScopedVariable(const std::string &name, const std::optional<std::string> &value);
    ~TScopedVariable();
    TScopedVariable(const TScopedVariable &) = delete;
    TScopedVariable &operator=(const TScopedVariable &) = delete;

    void Set(const std::optional<std::string> &value) const;

  private:
    std::string name_;
    std::optional<std::string> previous_;
};
