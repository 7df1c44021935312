#pragma once

#include <array>
#include <optional>

class TWizardForm;

// The wizard windows, in the order of their units (the order of the table).
enum class TWindow { Welcome, Device, ImageFiles, Options1, Options2, Upload, Port };

// One wizard window: where its code and layout live, its caption, and the windows "< Back"
// and "Next >" lead to.
struct TWindowEntry {
    TWindow Window;
    const char *Unit;
    const char *Class;
    const char *LayoutFile;
    const char *Caption;
    const char *HelpTopic; // the anchor of the window's topic in the help file
    std::optional<TWindow> Previous;
    std::optional<TWindow> Next;
    bool MadeAtStartUp;         // else made when first used
    TWizardForm *(*Instance)(); // the global instance, made if it isn't there yet
    void (*Destroy)();          // deletes the instance and clears it
};

constexpr std::size_t WindowCount = 7;

// Every wizard window, in the order of their units; the flow follows Previous and Next.
const std::array<TWindowEntry, WindowCount> &WizardWindows();

const TWindowEntry &WindowEntry(TWindow window);
