#pragma once
// Stop signals: SIGINT, SIGTERM and SIGHUP end Tessarine early, through the exit clean-up
// (ExitCleanup::exitNow), with the shell's status 128 + the signal number, so that no temporary tile, staging or
// private folder and no converter process outlives the program.
//
// The handler may run at any moment, also while a file is being created and not yet registered, so it only
// records the signal and writes one byte to a wake-up pipe. The program ends where it next looks: the window's
// event processing (endFromEventLoop, which also reacts while a run pumps events), or the points where long work
// checks for itself (exitIfReceived: between pictures, between chunks of rows, in the converter's wait).
//
// A signal that was ignored when install() ran (nohup, a background job of a script) stays ignored.

class QObject;

namespace tessarine::StopSignals {

// Installs the handlers for SIGINT, SIGTERM and SIGHUP; later calls do nothing. Throws nothing: a handler that
// cannot be installed leaves that signal's default (which ends the program without clean-up).
void install();

// The first stop signal received, 0 while none (or before install()).
int received();

// Ends the program through ExitCleanup::exitNow(128 + signal) when a stop signal has been received; returns at
// once otherwise.
void exitIfReceived();

// Installs the handlers and ends the program from the event loop once a stop signal arrives: a socket notifier
// on the wake-up pipe, owned by `parent`, reacts whenever events are processed (an idle window, a nested event
// loop of a message box, or processEvents() during a run).
void endFromEventLoop(QObject* parent);

} // namespace tessarine::StopSignals
