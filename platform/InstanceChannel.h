// The channel through which a second start of the program hands its file to the one already
// running: a Unix stream socket that only its user can reach ($XDG_RUNTIME_DIR, mode 0600,
// the peer's user checked on both sides). A message is the file's path bytes ended by one NUL,
// at most kMaxMessageBytes; the receiver answers one byte when it took the path. The receiver
// never waits for a client: connections are read as their bytes arrive, also while the
// Receiver function still handles an earlier path (shows a message about it, say), each given
// its own kOfferTimeoutMs on the platform clock from its arrival to send its path (a platform
// timer closes it when that is past). Paths that arrive meanwhile are answered at once and
// handed to the Receiver, in order, when it has returned.
//
// Which start is the program is settled before either starts up, under a lock beside the
// socket ($XDG_RUNTIME_DIR/tessaro.sock.lock): the start that holds it binds the socket when
// no live program holds it, and keeps the lock until it serves, so a start that comes
// meanwhile waits for it instead of missing it. While the program asks whether it may end,
// a path that arrives is answered "wait" and held: taken when the program goes on, dropped
// unanswered when it ends, so its start elects again and opens the file itself.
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

    // What a start is after the election.
    enum class EElection
    {
        Server,       // this object holds the socket, not serving until Serve
        HandedOver,   // the program took the path: this start ends
        Alone,        // no channel, or a program that does not answer: this start runs without one
    };

    CInstanceServer();
    ~CInstanceServer();   // stops listening and removes its socket
    CInstanceServer(const CInstanceServer&) = delete;
    CInstanceServer& operator=(const CInstanceServer&) = delete;

    // $XDG_RUNTIME_DIR/tessaro.sock; "" without the variable.
    static CString GetSocketPath();

    // The lock of the election beside the socket.
    static CString GetLockPath(const CString& socketPath);

    // The first thing a start does. With a path: becomes the server, or waits for a program
    // still starting and offers the path to the program (again when that one ended without
    // taking it). Without one: becomes the server when nobody else is or is becoming it, and
    // is Alone otherwise.
    EElection Elect(const CString& socketPath, const CString& path);

    // Binds the path, replacing a socket there that nobody answers, and holds the lock until
    // Serve: clients wait meanwhile. FALSE when a start elects or starts at the same time, the
    // path is taken by a live server, is no socket, or cannot be bound.
    BOOL Bind(const CString& socketPath);
    // Serves the bound socket: the receiver gets each path from the UI thread's event
    // processing. FALSE when nothing is bound.
    BOOL Serve(Receiver receiver);
    // Bind and Serve.
    BOOL Listen(const CString& socketPath, Receiver receiver);
    // Stops listening: the socket goes first, then every connection, held ones unanswered.
    void Close();
    BOOL IsListening() const;
    BOOL IsServing() const;
    // A server at socketPath that serves: bound, and no start holds the lock at this moment
    // (FALSE too while another start elects).
    static BOOL IsServed(const CString& socketPath);

    // Holding: complete paths are answered "wait" and kept, with their connections, until
    // Release takes them (answered, handed to the receiver in order) or Close drops them.
    void Hold();
    void Release();
    size_t GetHeldCount() const;

    // Offers the path to the server at socketPath: TRUE when it took it within timeoutMs
    // (real time); a server that answers "wait" is waited for until it answers or ends. FALSE
    // when there is no server, it is another user's, or it did not answer.
    static BOOL Offer(const CString& socketPath, const CString& path, DWORD timeoutMs = kOfferTimeoutMs);

    // What the event loop does when connections or bytes arrive, without waiting: takes the
    // waiting connections, reads what every open one has sent, answers and hands on each
    // complete path (after the one the Receiver is busy with), and closes the connections that ended, broke the rules or are past their
    // time. FALSE when no connection was waiting.
    BOOL AcceptPending();
    // Connections open and not yet complete.
    size_t GetOpenConnectionCount() const;

private:
    enum class EOffer
    {
        Taken,
        NoServer,   // none, or it ended without taking the path
        NotTaken,
    };
    enum class EBind
    {
        Bound,
        Live,     // a program holds the socket; liveFd connected to it
        Failed,
    };
    EBind BindAs(const CString& socketPath, bool wait, int* liveFd);
    static EOffer OfferOn(int fd, const CString& path, DWORD timeoutMs);
    void ReleaseLock();
    struct SConnection;
    struct SImpl;
    // Reads the connection's bytes; TRUE when it is done with (answered, refused or gone).
    bool Serve(SConnection& connection);
    void ServeAll();
    void HandOnTaken();
    std::unique_ptr<SImpl> m_impl;
};
