#pragma once

enum class TWelcome { Hidden, ShownFirst };

// Start-up: makes the windows the window table marks as made at start-up (the welcome
// window, which captures the start directory as it is made, and the device window, which
// reads the catalogue), in its order; every other window and the About box are made when
// first used. Every window gets the program's icon. ShownFirst puts the welcome window on
// the screen before the icon and the device window, neither of which it needs to appear.
void CreateWizardForms(TWelcome welcome = TWelcome::Hidden);

// Destroys the windows that were made (and the help viewer), the About box first, then the
// wizard windows in reverse table order.
void DestroyWizardForms();

class TAboutBox;

// The About box, made now if it isn't there yet.
TAboutBox *MakeAboutBox();

// Shows the About box, made the first time, centred on the welcome window, until it is closed.
void ShowAboutBox();

// Asks "Are you sure you want to quit ?"; on Yes ends the application and returns true.
bool ConfirmQuit();

// Makes the start directory the working directory again and opens the help file found
// there at its contents view; throws std::runtime_error when the file can't be read.
void ShowHelpContents();

// The same, at the topic the anchor names.
void ShowHelpTopic(const char *anchor);
