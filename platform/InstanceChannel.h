// The channel through which a second start of the program hands its file to the one already
// running: a Unix stream socket that only its user can reach ($XDG_RUNTIME_DIR, mode 0600,
// the peer's user checked on both sides). A message is the file's path bytes ended by one NUL,
// at most kMaxMessageBytes; the receiver answers one byte when it took the path. The receiver
// never waits for a client: connections are read as their bytes arrive, also while the
// Receiver function still handles an earlier path (shows a message about it, say), each given
// its own kOfferTimeoutMs on the platform clock from its arrival to send its path (a platform
// timer closes it when that is past). Paths that arrive meanwhile are answered at once and
// handed to the Receiver, in order, when it has returned.
#pragma once

#include "platform/String.h"
#include "platform/Types.h"

#include <functional>
#include <memory>

class CInstanceServer
{
public:
    static constexpr size_t kMaxMessageBytes = size_t(64) * 1024;
    static constexpr const char* kSocketName = "tessaro.sock";
    // The time a hand-over may take, on either side.
    static constexpr DWORD kOfferTimeoutMs = 2000;
    // Connections held open at once; one more drops the oldest.
    static constexpr size_t kMaxOpenConnections = 16;

    using Receiver = std::function<void(const CString& path)>;

    CInstanceServer();
    ~CInstanceServer();   // stops listening and removes its socket
    CInstanceServer(const CInstanceServer&) = delete;
    CInstanceServer& operator=(const CInstanceServer&) = delete;

    // $XDG_RUNTIME_DIR/tessaro.sock; "" without the variable.
    static CString GetSocketPath();

    // Listens on the path, replacing a socket there that nobody answers; the receiver gets each
    // path from the UI thread's event processing. FALSE when the path is taken by a live
    // server, is no socket, or cannot be bound.
    BOOL Listen(const CString& socketPath, Receiver receiver);
    void Close();
    BOOL IsListening() const;

    // Offers the path to the server at socketPath: TRUE when it took it within timeoutMs
    // (real time). FALSE when there is no server, it is another user's, or it did not answer.
    static BOOL Offer(const CString& socketPath, const CString& path, DWORD timeoutMs = kOfferTimeoutMs);

    // What the event loop does when connections or bytes arrive, without waiting: takes the
    // waiting connections, reads what every open one has sent, answers and hands on each
    // complete path (after the one the Receiver is busy with), and closes the connections that ended, broke the rules or are past their
    // time. FALSE when no connection was waiting.
    BOOL AcceptPending();
    // Connections open and not yet complete.
    size_t GetOpenConnectionCount() const;

private:
    struct SConnection;
    struct SImpl;
    // Reads the connection's bytes; TRUE when it is done with (answered, refused or gone).
    bool Serve(SConnection& connection);
    void ServeAll();
    void HandOnTaken();
    std::unique_ptr<SImpl> m_impl;
};
