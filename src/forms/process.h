// The process the program runs in, apart from the application object: made fit to run before
// anything else of it runs, its termination signals handed over to the event loop, its platform
// chosen and started with Qt's messages held back until it is known whether a display opened.
#pragma once

#include <QByteArray>

#include <functional>

namespace forms {

// The name the program gives itself: in its one-line answers and to Qt.
inline constexpr char kProgramName[] = "tarvelin";

// Makes the process fit to run before anything else of it runs: standard descriptors that are
// closed are opened on /dev/null, so that nothing opened later takes their place; SIGPIPE is
// ignored; SIGTERM, SIGHUP and SIGINT are noted whenever they come, from here until the process
// exits, and the process goes on; one that came before, while the starter had them blocked, is
// noted here. A signal that the program's starter ignores (nohup) stays ignored. Does nothing the
// second time: a signal noted before that is kept.
void PrepareProcess();

// Readable while a termination signal waits to be taken, so that an event loop wakes for it;
// -1 before PrepareProcess.
int terminationSignalChannel();
// Whether a termination signal has come since the last look; empties the channel.
bool takeTerminationSignal();

// An environment variable's value by its name; empty when it is not set.
using Environment = std::function<QByteArray(const char* name)>;

// A program on a Wayland session cannot place its own windows, so the windows go through
// XWayland where it is there, unless the user has chosen a platform.
bool prefersXWayland(const Environment& environment);
// Sets the platform that Qt will start: XWayland where prefersXWayland says so.
void choosePlatform();

// Runs start, the platform's start-up, with Qt's messages held back: should it fail for want of
// a display, one line of ours on standard error says so in their place and the process ends
// with exit code 1. Otherwise they go on afterwards, as Qt would have written them, to the
// handler that was there before. From then on, until stopWatchingMessages, a display that goes
// away ends the process quietly with exit code 0.
void startPlatform(const std::function<void()>& start);
// Gives Qt's messages back to the handler that was there before startPlatform.
void stopWatchingMessages();

}  // namespace forms
