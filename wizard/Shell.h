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
