#pragma once

#include <array>
#include <optional>

class TWizardForm;

// The wizard windows, in the order of their units (the order of the table).
enum class TWindow { Welcome, Device, ImageFiles, Options1, Options2, Upload, Port };

// One wizard window: its caption, its help topic, the windows "< Back" and "Next >" lead to,
// and whether start-up makes it (else it is made when first shown).
struct TWindowEntry {
    TWindow Window;
    const char *Caption;
    const char *HelpTopic; // the anchor of the window's topic in the help file
    std::optional<TWindow> Previous;
    std::optional<TWindow> Next;
    bool MadeAtStartUp;
};

constexpr std::size_t WindowCount = 7;

// Every wizard window, in the order of their units; the flow follows Previous and Next.
const std::array<TWindowEntry, WindowCount> &WizardWindows();

const TWindowEntry &WindowEntry(TWindow window);

// The window's global instance, made now if it isn't there yet; every window but the welcome
// window is handed the welcome window's job, so the welcome window is made first.
TWizardForm *MakeWindow(TWindow window);

// The window's global instance, or nullptr when it hasn't been made.
TWizardForm *ExistingWindow(TWindow window);

// Deletes the window, if it was made, and clears its global instance.
void DestroyWindow(TWindow window);

// Asks "Are you sure you want to quit ?"; on Yes ends the application and returns true.
bool ConfirmQuit();

// Makes the start directory the working directory again and opens the help file found
// there at its contents view; throws std::runtime_error when the file can't be read.
void ShowHelpContents();

// The same, at the topic the anchor names.
void ShowHelpTopic(const char *anchor);
