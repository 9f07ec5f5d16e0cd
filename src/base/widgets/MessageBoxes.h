#pragma once

// Shows the program's messages as message boxes (installed once at start-up).
namespace MessageBoxes {
void install();
}
