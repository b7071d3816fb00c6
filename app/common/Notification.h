// The notification request: one HTTP GET of a web address the publisher set,
// made on a thread of its own at the end of an installation or after a
// product was removed. The answer is read and dropped; the request only has
// to reach the server. Nothing of it is ever shown to the person at the
// machine: a failure becomes a line of the install log (and of the debugger
// output).
//
// Every stage has a time limit (connect, send, receive, the whole body), and
// the process's end waits for the thread only for a bounded time: a server
// that never answers cannot hold the program (or the self-removal that waits
// for it) up.
#pragma once

#include "core/String.h"
#include "system/Windows.h"

// The address with every "%version%" (in any letter case) replaced by the
// version, URL-encoded: bytes other than letters, digits and "-._~" become
// "%XX".
String NotificationAddress(const String& url, const String& version);

// Starts the request of NotificationAddress(url, version); returns at once.
// Does nothing for an empty url, or when a request was started before in
// this process. logPath: the install log a failure is appended to (when
// that file exists at the end), or empty.
void StartNotification(const String& url, const String& version, const String& logPath);

// Called by the orderly end of the process: waits for a started request for
// at most kNotificationExitWaitMs, then reports a failed or unfinished one.
// Returns the report line, empty when the request succeeded or none was
// started.
String FinishNotification();

// How long the request may take at each stage, and how long the end of the
// process waits for it. The wait is longer than the request's own limits
// together, and shorter than the self-removal's patience.
const DWORD kNotificationTimeoutMs = 10000;
const DWORD kNotificationExitWaitMs = 15000;

// For the tests: the stage time-outs and the exit wait in milliseconds
// (0 puts back the defaults), and a reset that forgets the request of this
// process after it was finished.
void SetNotificationTimeoutsForTests(DWORD stageMs, DWORD exitWaitMs);
void ResetNotificationForTests();
