/*
 * Lays out the wizard's windows as one constant table and answers lookups in it. Each row is built
 * by Entry, which pairs a window's texts and neighbours with two plain functions reaching its
 * global instance, so callers can make or delete any window without knowing its class. The rows
 * stand in the order of TWindow, which WindowEntry relies on to index directly, while the user's
 * path follows the Previous and Next links instead.
 */
#include "wizard/WindowChain.h"

#include "wizard/MainUnit.h"
#include "wizard/scr_2.h"
#include "wizard/scr_3.h"
#include "wizard/scr_5.h"
#include "wizard/scr_6.h"
#include "wizard/scr_7.h"
#include "wizard/scr_8.h"

namespace
{

// The two ways the table reaches a window's global instance.
template <typename Form, TFormInstance<Form> &Global> struct TInstance {
    // The return type turns each window class into the common base, so that one function pointer
    // type fits every row.
    static TWizardForm *Get() { return Global.Get(); }
    static void Destroy() { Global.Destroy(); }
};

// Lets a row say AtStartUp or WhenFirstUsed where a bare true or false would tell the reader
// nothing.
enum TMade : bool { WhenFirstUsed = false, AtStartUp = true };

// Global is a template argument, not a parameter, so the functions made from it need no captured
// state and their addresses can stand in a constant table.
template <typename Form, TFormInstance<Form> &Global>
constexpr TWindowEntry Entry(TWindow window, const char *unit, const char *className,
                             const char *layoutFile, const char *caption, const char *helpTopic,
                             std::optional<TWindow> previous, std::optional<TWindow> next,
                             TMade made)
{
    using TSlot = TInstance<Form, Global>;
    return {window,   unit, className,  layoutFile,  caption,        helpTopic,
            previous, next, bool(made), &TSlot::Get, &TSlot::Destroy};
}

using W = TWindow;

// The device window reads the catalogue as it is made, so it is made at start-up, where a
// catalogue that can't be read is reported.
constexpr std::array<TWindowEntry, WindowCount> Windows{{
    Entry<Tst7_screen1, st7_screen1>(W::Welcome, "MainUnit", "Tst7_screen1", "MainUnit.ui",
                                     "ST7 Zelvane - Welcome", "welcome", std::nullopt, W::Device,
                                     AtStartUp),
    Entry<Tst7_screen2, st7_screen2>(W::Device, "scr_2", "Tst7_screen2", "scr_2.ui",
                                     "ST7 Zelvane - Device Selection", "device", W::Welcome,
                                     W::ImageFiles, AtStartUp),
    Entry<Tst7_screen3, st7_screen3>(W::ImageFiles, "scr_3", "Tst7_screen3", "scr_3.ui",
                                     "ST7 Zelvane - Device file selection", "files", W::Device,
                                     W::Options1, WhenFirstUsed),
    Entry<Tst7_screen5, st7_screen5>(W::Options1, "scr_5", "Tst7_screen5", "scr_5.ui",
                                     "ST7 Zelvane - Option bytes selection 1", "options1",
                                     W::ImageFiles, W::Options2, WhenFirstUsed),
    Entry<Tst7_screen6, st7_screen6>(W::Options2, "scr_6", "Tst7_screen6", "scr_6.ui",
                                     "ST7 Zelvane - Option byte selection 2", "options2",
                                     W::Options1, W::Port, WhenFirstUsed),
    Entry<Tst7_screen7, st7_screen7>(W::Upload, "scr_7", "Tst7_screen7", "scr_7.ui",
                                     "ST7 Zelvane - Upload and setting saving", "upload", W::Port,
                                     std::nullopt, WhenFirstUsed),
    Entry<Tst7_screen8, st7_screen8>(W::Port, "scr_8", "Tst7_screen8", "scr_8.ui",
                                     "ST7 Zelvane - Port selection and timing", "port", W::Options2,
                                     W::Upload, WhenFirstUsed),
}};

// WindowEntry looks a window up by its place in the table.
constexpr bool InOrderOfTWindow()
{
    // A swapped pair fails here: with Port in the sixth row, Windows[5].Window is 6, not 5. A
    // missing last row fails too, as the array fills it with zeros and 0 is not 6.
    for (std::size_t i = 0; i < Windows.size(); ++i)
        if (static_cast<std::size_t>(Windows[i].Window) != i)
            return false;
    return true;
}
static_assert(InOrderOfTWindow(), "the table lists the windows in the order of TWindow");

} // namespace

const std::array<TWindowEntry, WindowCount> &WizardWindows()
{
    return Windows;
}

// The value must be one of the enumerators, as the index is not checked. Upload is 5 and gives the
// sixth row, although the user reaches it last, after Port.
const TWindowEntry &WindowEntry(TWindow window)
{
    return Windows[static_cast<std::size_t>(window)];
}
