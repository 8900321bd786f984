// The channel through which a second start of the program hands its file to the one already
// running: a Unix stream socket that only its user can reach ($XDG_RUNTIME_DIR, mode 0600,
// the peer's user checked on both sides). A message is the file's path bytes ended by one NUL,
// at most kMaxMessageBytes; the receiver answers one byte when it took the path.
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
    static constexpr DWORD kOfferTimeoutMs = 2000;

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

    // Takes one waiting connection now (what the event loop does when one arrives); a
    // complete path is answered and goes to the receiver. FALSE when none was waiting.
    BOOL AcceptPending();

private:
    struct SImpl;
    std::unique_ptr<SImpl> m_impl;
};
