// The program's start-up, as its entry point runs it; tests and benchmarks start it the same way.
#pragma once

// Prepares the application object, gives it its title and creates the main window, which
// shows itself, and then the hidden About window.
void StartUp();
