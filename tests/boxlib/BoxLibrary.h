#pragma once

// A stand-in for a maker's device library that shows a box of its own inside
// one of its calls, as such libraries do (device not found, firmware too
// old): the box runs the caller's event loop until it is dismissed. Every
// call goes on to the real simulator, the copy in the folder "real" beside
// this library, so that the trace records it.
//
// RAKJOV_BOX_AT names the call that shows the box: an entry point, and after
// a colon which of its calls (1 when left out), e.g. "InitJovLibraries:2".
// The box is shown after the simulator has answered, so the trace holds the
// call before anything that the box's loop lets the window do.
// RAKJOV_BOX_DOES says what that call does then: "box" (when not set), "quit"
// (asks the caller's event loop to end, as some libraries do, and returns),
// or "quit,box" (asks, then shows the box, whose own loop the request ends).
namespace boxlib {

// The simulator's entry point of this name; ends the process when there is
// none, since a test against a stand-in that cannot forward proves nothing.
void* realEntry(const char* name);

// Shows the box, titled "rakjov", and returns once it is dismissed.
void showBox();

// Asks the caller's event loop to end: PostQuitMessage on Windows,
// QCoreApplication::quit with Qt.
void askToQuit();

} // namespace boxlib
