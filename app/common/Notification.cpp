// The notification request (see Notification.h).
#include "app/common/Notification.h"

#include "app/common/GuardedThread.h"
#include "app/common/ProgramHandles.h"
#include "system/DiskFile.h"
#include "system/FileSystem.h"
#include "system/SystemInfo.h"
#include "system/SystemLibrary.h"

#include <wininet.h>

namespace {

// Sends one web request in the background and turns a failure into a line of text.
// StartNotification fills a request on the heap, keeps it in g_request and hands it to a thread,
// which runs Request and stores the outcome in the failure member. FinishNotification waits for
// that thread, builds the report and frees the request only if the thread has ended. The globals
// have no lock, so start and finish belong on the same thread, in that order.
typedef HINTERNET(WINAPI* InternetOpenFn)(LPCSTR, DWORD, LPCSTR, LPCSTR, DWORD);
typedef HINTERNET(WINAPI* InternetOpenUrlFn)(HINTERNET, LPCSTR, LPCSTR, DWORD, DWORD, DWORD_PTR);
typedef BOOL(WINAPI* InternetReadFileFn)(HINTERNET, LPVOID, DWORD, LPDWORD);
typedef BOOL(WINAPI* InternetCloseHandleFn)(HINTERNET);
typedef BOOL(WINAPI* InternetSetOptionFn)(HINTERNET, DWORD, LPVOID, DWORD);
typedef BOOL(WINAPI* HttpQueryInfoFn)(HINTERNET, DWORD, LPVOID, LPDWORD, LPDWORD);

// No cookies, no dialogs, no cache: the request always reaches the server.
const DWORD kOpenFlags = INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_RESYNCHRONIZE | INTERNET_FLAG_RELOAD |
                         INTERNET_FLAG_NO_UI | INTERNET_FLAG_NO_COOKIES | INTERNET_FLAG_PRAGMA_NOCACHE;

struct NotificationRequest {
    String address;
    String agent;
    String logPath;
    DWORD stageMs = kNotificationTimeoutMs;
    // Written by the thread before it ends; read only after the thread's
    // handle was signalled.
    String failure;
    GuardedThread thread;
};

NotificationRequest* g_request = nullptr;
bool g_started = false;
DWORD g_stageMs = kNotificationTimeoutMs;
DWORD g_exitWaitMs = kNotificationExitWaitMs;

String InternetErrorText(DWORD code, HMODULE source) {
    String text = ModuleMessageText(code, source);
    if (text.IsEmpty() && source) return InternetErrorText(code, nullptr);
    String line;
    line.AppendFormat("code %lu", static_cast<unsigned long>(code));
    if (!text.IsEmpty()) line.AppendFormat(": %s", text.CStr());
    return line;
}

// The request itself; returns the failure, empty on success.
String Request(const NotificationRequest& request) {
    // By full path from the system folder: never a wininet.dll that lies
    // beside the setup program.
    SystemLibrary wininet("wininet.dll");
    auto open = wininet.Entry<InternetOpenFn>("InternetOpenA");
    auto openUrl = wininet.Entry<InternetOpenUrlFn>("InternetOpenUrlA");
    auto read = wininet.Entry<InternetReadFileFn>("InternetReadFile");
    auto close = wininet.Entry<InternetCloseHandleFn>("InternetCloseHandle");
    auto setOption = wininet.Entry<InternetSetOptionFn>("InternetSetOptionA");
    auto queryInfo = wininet.Entry<HttpQueryInfoFn>("HttpQueryInfoA");
    // The other two entries are optional: without them the request runs with the library's own
    // time limits and the status is not checked.
    if (!open || !openUrl || !read || !close) return "the system's internet library could not be loaded";

    HINTERNET session = open(request.agent.CStr(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (!session) return InternetErrorText(GetLastError(), wininet.Get());
    if (setOption) {
        DWORD limit = request.stageMs;
        const DWORD options[] = {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT,
                                 INTERNET_OPTION_RECEIVE_TIMEOUT, INTERNET_OPTION_DATA_SEND_TIMEOUT,
                                 INTERNET_OPTION_DATA_RECEIVE_TIMEOUT};
        for (DWORD option : options) setOption(session, option, &limit, sizeof(limit));
        DWORD retries = 1;
        setOption(session, INTERNET_OPTION_CONNECT_RETRIES, &retries, sizeof(retries));
    }

    String failure;
    const DWORD started = GetTickCount();
    static const char kHeaders[] = "Accept: */*\r\n";
    HINTERNET url = openUrl(session, request.address.CStr(), kHeaders, sizeof(kHeaders) - 1, kOpenFlags, 0);
    if (!url) {
        failure = InternetErrorText(GetLastError(), wininet.Get());
    } else {
        DWORD status = 0;
        DWORD size = sizeof(status);
        if (queryInfo && queryInfo(url, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr) &&
            status >= 400) {
            failure.AppendFormat("the server answered with status %lu", static_cast<unsigned long>(status));
        }
        // The answer is read and dropped, within the same time limit.
        char block[8192];
        // The clock started before the connection was opened, so a slow connect leaves less time
        // for the body. The unsigned difference stays right when the tick count wraps. The limit
        // is tested only between reads, and a read error or running out of time here does not
        // count as a failure.
        for (;;) {
            if (GetTickCount() - started > request.stageMs) break;
            DWORD got = 0;
            if (!read(url, block, sizeof(block), &got) || got == 0) break;
        }
        close(url);
    }
    close(session);
    return failure;
}

DWORD WINAPI NotificationThread(void* parameter) {
    NotificationRequest* request = static_cast<NotificationRequest*>(parameter);
    request->failure = Request(*request);
    return 0;
}

bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

}  // namespace

// Encodes the version once, then copies the url and puts the encoded text in place of each token.
// Version "2.0 b" turns "v=%Version%" into "v=2.0%20b". Inserted text is not scanned again.
String NotificationAddress(const String& url, const String& version) {
    static const char kHex[] = "0123456789ABCDEF";
    String encoded;
    for (int32 i = 0; i < version.Length(); ++i) {
        // Without the unsigned cast a byte above 127 could be negative and index outside kHex;
        // 0xE9 becomes "%E9".
        unsigned char c = static_cast<unsigned char>(version.CharAt(i));
        if (IsUnreserved(c)) {
            encoded.Append(static_cast<char>(c));
        } else {
            encoded.Append('%');
            encoded.Append(kHex[c >> 4]);
            encoded.Append(kHex[c & 15]);
        }
    }
    static const char kToken[] = "%version%";
    const int32 tokenLength = sizeof(kToken) - 1;
    String address;
    int32 i = 0;
    while (i < url.Length()) {
        // The length test comes first so that the compared piece never reaches past the end of
        // url.
        if (i + tokenLength <= url.Length() && String(url.PointerAt(i), tokenLength).CompareNoCase(kToken) == 0) {
            address.Append(encoded);
            i += tokenLength;
        } else {
            address.Append(url.CharAt(i));
            ++i;
        }
    }
    return address;
}

void StartNotification(const String& url, const String& version, const String& logPath) {
    if (url.IsBlank() || g_started) return;
    g_started = true;
    NotificationRequest* request = new NotificationRequest;
    request->address = NotificationAddress(url, version);
    const char* caption = Handles().applicationCaption;
    request->agent = caption && *caption ? caption : "Lanthorn Setup";
    request->logPath = logPath;
    request->stageMs = g_stageMs;
    // What stays when the request crashes: the thread replaces it with the
    // request's own result.
    request->failure = "the request crashed";
    g_request = request;
    // Guarded: a crash in the request (in the system's internet library)
    // ends that thread only; the request has failed and the run goes on.
    if (!request->thread.Start(NotificationThread, request))
        request->failure = InternetErrorText(GetLastError(), nullptr);
}

String FinishNotification() {
    NotificationRequest* request = g_request;
    if (!request) return String();
    String line;
    bool ended = request->thread.Wait(g_exitWaitMs);
    if (!ended) {
        line.AppendFormat("Notification request to %s: no answer within %lu seconds; not waited for any longer\r\n",
                          request->address.CStr(), static_cast<unsigned long>(g_exitWaitMs / 1000));
    } else if (!request->failure.IsEmpty()) {
        line.AppendFormat("Notification request to %s failed: %s\r\n", request->address.CStr(),
                          request->failure.CStr());
    }
    if (!line.IsEmpty()) {
        DebugOutput(line.CStr());
        if (!request->logPath.IsEmpty() && FileExists(request->logPath)) AppendToFile(request->logPath, line.CStr());
    }
    if (ended) delete request;
    // A thread still running keeps its request: the process ends next.
    g_request = nullptr;
    return line;
}

// The stage limit is copied into the request at its start, so set it before StartNotification; the
// exit wait is read only in FinishNotification.
void SetNotificationTimeoutsForTests(DWORD stageMs, DWORD exitWaitMs) {
    g_stageMs = stageMs ? stageMs : kNotificationTimeoutMs;
    g_exitWaitMs = exitWaitMs ? exitWaitMs : kNotificationExitWaitMs;
}

// Clears only the flag. Call it after FinishNotification, or the next start would overwrite
// g_request and lose the earlier request.
void ResetNotificationForTests() { g_started = false; }
