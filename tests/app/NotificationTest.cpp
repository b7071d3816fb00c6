// The notification request against a small HTTP server on 127.0.0.1 that
// the test runs: what arrives, a server that never answers, no server at
// all, and the address's version token.
#include <gtest/gtest.h>

#include <winsock2.h>

#include <tlhelp32.h>

#include <fstream>
#include <iterator>
#include <string>

#include "app/common/CrashReport.h"
#include "app/common/Notification.h"
#include "system/DiskFile.h"

namespace {

// One connection: the request's head is kept; the answer is sent, or
// nothing is sent until the test ends (a server that hangs).
class OneShotServer {
public:
    // The port is settled before the constructor returns: bind to port 0 lets the system pick a
    // free one, and getsockname reads back which it was. As listen has also run by then, a client
    // may connect at once, even before the worker reaches accept.
    explicit OneShotServer(bool answer) : answer_(answer) {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        int size = sizeof(address);
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        listen(listener_, 1);
        // Both events are manual-reset: once set they stay set, so Head() can be called again, and
        // a worker that starts to wait after the release still passes.
        released_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        headRead_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        // Started last, because the worker uses the listener and both events from its first steps
        // on.
        worker_ = CreateThread(nullptr, 0, &OneShotServer::ServeThread, this, 0, nullptr);
    }
    // The order matters. The event frees a worker that is holding a silent connection open, and
    // closing the listener makes accept fail in a worker that never got a client. Only after the
    // worker has ended are the handles it uses closed.
    ~OneShotServer() {
        SetEvent(released_);
        closesocket(listener_);
        WaitForSingleObject(worker_, INFINITE);
        CloseHandle(worker_);
        CloseHandle(released_);
        CloseHandle(headRead_);
        WSACleanup();
    }
    int Port() const { return port_; }
    // The request's head, once the worker has read it.
    std::string Head() {
        // The worker changes head_ only before it sets this event, so the text can be read
        // afterwards without a lock.
        WaitForSingleObject(headRead_, 30000);
        return head_;
    }

private:
    static DWORD WINAPI ServeThread(void* self) {
        static_cast<OneShotServer*>(self)->Serve();
        return 0;
    }
    void Serve() {
        SOCKET client = accept(listener_, nullptr, nullptr);
        if (client != INVALID_SOCKET) {
            char buffer[4096];
            // TCP may deliver the head in several pieces, so they are joined until the blank line
            // that ends it; a closed or failed connection ends the loop with what has come so far.
            while (head_.find("\r\n\r\n") == std::string::npos) {
                int got = recv(client, buffer, sizeof(buffer), 0);
                if (got <= 0) break;
                head_.append(buffer, size_t(got));
            }
            if (answer_) {
                static const char kAnswer[] = "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok";
                // The size less one leaves out the string's terminating zero, so the body is the
                // two bytes that Content-Length announces.
                send(client, kAnswer, sizeof(kAnswer) - 1, 0);
            }
        }
        // Set even when accept failed, so that Head() does not sit out its 30 seconds.
        SetEvent(headRead_);
        if (client != INVALID_SOCKET) {
            // Closing the socket here at once would give the client a quick error instead of a
            // silence that it has to time out.
            if (!answer_) WaitForSingleObject(released_, 30000);
            closesocket(client);
        }
    }

    bool answer_;
    SOCKET listener_ = INVALID_SOCKET;
    int port_ = 0;
    HANDLE released_ = nullptr;
    std::string head_;
    HANDLE headRead_ = nullptr;
    HANDLE worker_ = nullptr;
};

std::string Str(const String& s) { return std::string(s.CStr(), size_t(s.Length())); }

// The process id keeps test processes that run at the same time out of each other's log.
std::string TempLog() {
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    return std::string(folder) + "lanthorn-notify-" + std::to_string(GetCurrentProcessId()) + ".log";
}

// The threads of this process that the crash filter guards.
int GuardedThreads() {
    int count = 0;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 entry;
    // Thread32First fails unless the size is filled in beforehand.
    entry.dwSize = sizeof(entry);
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        // A thread snapshot covers the whole system whatever process id is passed, hence the check
        // of the owner.
        if (entry.th32OwnerProcessID == GetCurrentProcessId() && IsRunningWorkerThread(entry.th32ThreadID)) ++count;
    }
    CloseHandle(snapshot);
    return count;
}

class NotificationTest : public testing::Test {
protected:
    void SetUp() override {
        // The test process may run several of these tests, while only one request per process is
        // allowed; without the reset a later test's request would not start.
        ResetNotificationForTests();
        log = TempLog();
        DeleteFileA(log.c_str());
    }
    void TearDown() override {
        SetNotificationTimeoutsForTests(0, 0);
        DeleteFileA(log.c_str());
    }
    // Binary mode keeps "\r\n" as written, so the comparison is byte for byte. A missing file
    // reads as an empty string.
    std::string LogText() {
        std::ifstream in(log, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The temporary stream closes at the end of the statement, so the text is in the file before a
    // request starts. An empty text still creates the file.
    void WriteLog(const char* text) { std::ofstream(log, std::ios::binary) << text; }
    std::string log;
};

TEST(NotificationAddressTest, VersionTokenIsReplacedUrlEncoded) {
    struct Case {
        const char* url;
        const char* version;
        const char* expected;
    } cases[] = {
        {"http://h/n?v=%version%", "2.1", "http://h/n?v=2.1"},
        {"http://h/n?v=%VERSION%&w=%Version%", "2.1", "http://h/n?v=2.1&w=2.1"},
        {"http://h/n?p=%20x", "2.1", "http://h/n?p=%20x"},
        {"http://h/n?v=%version%", "2.1 beta&x=1/\xFC#", "http://h/n?v=2.1%20beta%26x%3D1%2F%FC%23"},
        {"http://h/n?v=%version", "2.1", "http://h/n?v=%version"},
        {"http://h/n?v=%version%", "", "http://h/n?v="},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, Str(NotificationAddress(c.url, c.version))) << c.url << " / " << c.version;
    }
}

TEST_F(NotificationTest, RequestArrivesWithItsVersionAndEndsClean) {
    OneShotServer server(true);
    std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/installed?v=%version%";
    WriteLog("before\r\n");
    StartNotification(url.c_str(), "2.1 beta", log.c_str());
    std::string head = server.Head();
    // Position 0 means that the head begins with this text; it stops before the minor version, so
    // HTTP/1.0 and 1.1 both pass.
    EXPECT_EQ(0u, head.find("GET /installed?v=2.1%20beta HTTP/1.")) << head;
    EXPECT_NE(std::string::npos, head.find("Accept: */*\r\n")) << head;
    EXPECT_EQ("", Str(FinishNotification()));
    EXPECT_EQ(0, GuardedThreads()) << "the request's thread ended and left the crash filter's list";
    EXPECT_EQ("before\r\n", LogText()) << "a request that worked adds nothing to the log";

    // One request per process.
    StartNotification(url.c_str(), "2.1", log.c_str());
    EXPECT_EQ("", Str(FinishNotification()));
}

TEST_F(NotificationTest, ServerThatNeverAnswersDoesNotHoldTheEndUp) {
    OneShotServer server(false);
    SetNotificationTimeoutsForTests(500, 4000);
    std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/n";
    WriteLog("");
    DWORD start = GetTickCount();
    StartNotification(url.c_str(), "1", log.c_str());
    // Waiting for the head makes sure that the request is under way, with its thread still waiting
    // for an answer, when the threads are counted.
    server.Head();
    // The request runs on a thread that the crash filter guards: a crash
    // in it would end that thread only.
    EXPECT_EQ(1, GuardedThreads());
    std::string line = Str(FinishNotification());
    DWORD elapsed = GetTickCount() - start;
    // The bound of 5500 ms is far below the 30 seconds for which the server keeps the connection
    // open, so the client must have given up by itself.
    EXPECT_LT(elapsed, 4000u + 1500u);
    EXPECT_NE(std::string::npos, line.find("Notification request to " + url)) << line;
    // The log started empty, so the returned line has to be its whole content.
    EXPECT_EQ(line, LogText());
}

TEST_F(NotificationTest, NoServerIsAFailureInTheLogOnly) {
    // A port that nobody listens on: take one and close it again.
    int port;
    { OneShotServer closed(true); port = closed.Port(); }
    // The server's destructor has run at the end of the block above, so its listener is closed and
    // the port number is all that is left.
    SetNotificationTimeoutsForTests(2000, 8000);
    std::string url = "http://127.0.0.1:" + std::to_string(port) + "/n";
    WriteLog("");
    StartNotification(url.c_str(), "1", log.c_str());
    std::string line = Str(FinishNotification());
    EXPECT_EQ(0u, line.find("Notification request to " + url + " failed: ")) << line;
    EXPECT_EQ(line, LogText());
}

TEST_F(NotificationTest, EmptyAddressStartsNothing) {
    StartNotification("", "1", log.c_str());
    StartNotification("  ", "1", log.c_str());
    EXPECT_EQ("", Str(FinishNotification()));
    // SetUp deleted the log and this test writes none, so a file here could only come from a
    // request that was started or reported.
    EXPECT_FALSE(FileExists(String(log.c_str())));
}

}  // namespace
