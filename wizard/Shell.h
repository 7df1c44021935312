#pragma once

enum class TWelcome { Hidden, ShownFirst };

// Start-up: creates the seven wizard windows of the window table once, in its order, then
// the About box, as the global instances; the welcome window captures the start
// directory as it is created. Every window gets the program's icon. ShownFirst puts the
// welcome window on the screen before the icon and the other windows, none of which it
// needs to appear.
void CreateWizardForms(TWelcome welcome = TWelcome::Hidden);

// Destroys the windows (and the help viewer), last created first.
void DestroyWizardForms();

// Asks "Are you sure you want to quit ?"; on Yes ends the application and returns true.
bool ConfirmQuit();

// Makes the start directory the working directory again and opens the help file found
// there at its contents view; throws std::runtime_error when the file can't be read.
void ShowHelpContents();
