// The channel through which a second start of the program hands its file to the one already
// running: a Unix stream socket that only its user can reach (in the private runtime folder,
// mode 0600, the peer's user checked on both sides).
//
// The program's side is served by a thread of its own from the moment the socket is bound, so a
// start is answered at once whatever the UI thread does (starts up, shows a message, asks its
// closing questions, loads a large file). A start sends the file's path bytes ended by one NUL
// (at most kMaxMessageBytes) and is answered with one byte: "taken" or "wait". Told "taken", it
// confirms with one byte, and only a confirmed path is queued for the UI thread: a start that
// gave up before it was answered opens the file itself and the program never does, and so does
// one whose confirmation comes once the program takes no more paths (its close, or past the
// time): the connection is shut for reading before its last read. Told "wait"
// (the program still starts up, or asks whether it may end), it is told so again every
// kStillHeldMs and waits as long as it hears that; the path is taken when the program goes on,
// and when it ends instead the connection closes unanswered, so the start elects again. An empty
// message asks only whether the program serves: "taken" when it does.
//
// The program holds at most as many connections as leave it kReservedDescriptors of its
// descriptor limit for its own work; a start beyond them is told "wait" and let go unheld, and
// comes again a little later, as long as the program answers so. When no descriptor is free at
// all, a spare one kept for that answers the start "wait" all the same.
//
// Which start is the program is settled before any starts up, under a lock beside the socket,
// held only while a start binds: the start that takes it binds the socket when no live program
// holds it. A start never waits without a limit: for the lock and for every answer it waits at
// most kOfferTimeoutMs, and the first SIGINT, SIGTERM or SIGHUP ends it.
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
    // The time a hand-over may take, on either side, and the most a start waits for any answer.
    static constexpr DWORD kOfferTimeoutMs = 2000;
    // How often a start told to wait hears that its path is still held (real time).
    static constexpr DWORD kStillHeldMs = 500;
    // Connections whose path has not come yet, held open at once; one more drops the oldest.
    // Paths held while the program asks are not counted: they are held up to the connection
    // limit (GetConnectionLimit).
    static constexpr size_t kMaxOpenConnections = 256;
    // Descriptors of the program's limit that connections never take (the program's files,
    // windows and devices); with a limit below twice this, half the limit is kept.
    static constexpr size_t kReservedDescriptors = 256;

    using Receiver = std::function<void(const CString& path)>;

    // What a start is after the election.
    enum class EElection
    {
        Server,       // this object holds the socket and answers, holding paths until Serve
        HandedOver,   // the program took the path: this start ends
        Alone,        // no channel, or a program that does not answer: this start runs without one
    };

    CInstanceServer();
    ~CInstanceServer();   // stops serving and removes its socket
    CInstanceServer(const CInstanceServer&) = delete;
    CInstanceServer& operator=(const CInstanceServer&) = delete;

    // The user's private runtime folder: $XDG_RUNTIME_DIR when it is absolute, a folder, the
    // user's and of mode 0700; else runtime-<user> in the temporary folder ($TMPDIR when it is
    // absolute, else /tmp), made with mode 0700 when missing and set to it when it is the
    // user's. "" when that is a link, not a folder or another user's: there is no channel then,
    // and refused (when given) names it.
    static CString GetRuntimeFolder(CString* refused = nullptr);
    // The socket's name for the display a program runs on, so that a start hands over only to
    // the program of its own display: "tessaro-x<N>.sock" for the X display ":N" (its screen
    // dropped, "unix:N" the same display), "tessaro-x<N>-<host>.sock" for display N of another
    // host, "tessaro-wl-<display>.sock" for a Wayland display ("wayland-0" when none is set);
    // kSocketName on a platform without a display (offscreen). Bytes other than letters, digits,
    // ".", "_" and "-" are written "%XX"; a display whose name would be long gets a hash of it.
    // platform is the Qt platform's name ("xcb", "wayland", ...; "" is Qt's default, "xcb").
    static CString GetSocketName(const char* platform, const char* xDisplay, const char* waylandDisplay);
    // The name for this program: the platform Qt runs on (else as QT_QPA_PLATFORM asks), and
    // DISPLAY or WAYLAND_DISPLAY.
    static CString GetSocketName();
    // <runtime folder>/GetSocketName(); "" without a runtime folder. A path too long for a socket
    // address is passed over for the one in the private runtime-<user> of the temporary folder
    // (tooLong, when given, gets the path passed over); "" when that one is too long or refused.
    static CString GetSocketPath(CString* tooLong = nullptr);
    // The program's soft limit of open descriptors raised to its hard limit, so that starts
    // coming together find room; once, at the program's start.
    static void RaiseDescriptorLimit();
    // The most connections a server bound now holds at once.
    static size_t GetConnectionLimit();

    // The lock of the election beside the socket. It is opened for writing (made when missing),
    // else for reading (a read-only file, a folder); a path that can be opened neither way (a
    // link, a socket) is passed over for the folder of the socket itself, which every start then
    // locks alike.
    static CString GetLockPath(const CString& socketPath);

    // The first thing a start does. With a path: becomes the server, or offers the path to the
    // program that serves (again when that one ended without taking it). Without one: becomes
    // the server when nobody else is or is becoming it, and is Alone otherwise.
    EElection Elect(const CString& socketPath, const CString& path);

    // Binds the path, replacing a socket there that nobody answers, and answers from now on:
    // paths are held ("wait") until Serve. FALSE when a start elects at the same time, the path
    // is taken by a live server, is no socket, or cannot be bound.
    BOOL Bind(const CString& socketPath);
    // The receiver gets each confirmed path from the UI thread's event processing, in order, one
    // at a time; paths held since Bind are taken now (unless Hold holds them). FALSE when
    // nothing is bound.
    BOOL Serve(Receiver receiver);
    // Bind and Serve.
    BOOL Listen(const CString& socketPath, Receiver receiver);
    // Stops serving: the socket goes first, then every connection, held ones unanswered.
    void Close();
    // Close, unless paths taken before wait for the receiver: then FALSE, nothing is held any
    // more and the channel serves on (the receiver gets them). Paths taken and not yet confirmed
    // are settled first: confirmed ones count, the others are refused.
    BOOL CloseUnlessTaken();
    BOOL IsListening() const;
    // Bound and Serve called.
    BOOL IsServing() const;
    // A program at socketPath that serves (its start-up done, not asking whether it may end).
    static BOOL IsServed(const CString& socketPath);

    // Holding: complete paths are answered "wait" and kept, with their connections, until
    // Release takes them or Close drops them.
    void Hold();
    void Release();
    // Paths held, their starts waiting.
    size_t GetHeldCount() const;
    // No start told "taken" has its confirmation still to come, and every confirmed path has
    // reached the receiver: what a start that has ended handed over has arrived.
    BOOL IsSettled() const;

    // Offers the path to the server at socketPath: TRUE when it took it (the start confirmed).
    // Each answer is waited for at most timeoutMs (real time); a server that answers "wait" is
    // waited for as long as it keeps saying so. FALSE when there is no server, it is another
    // user's, or it did not answer in time.
    static BOOL Offer(const CString& socketPath, const CString& path, DWORD timeoutMs = kOfferTimeoutMs);

    // Serves at once on the calling thread what the channel's thread serves as events come
    // (takes waiting connections, reads, answers, closes those past their time on the platform
    // clock), then hands confirmed paths to the receiver. FALSE when no connection was waiting.
    BOOL AcceptPending();
    // Connections open whose path has not come yet.
    size_t GetOpenConnectionCount() const;

    // Test seam: called right after the last read of a connection answered "taken" (at the close,
    // or past its time), before the connection goes; empty: none.
    static void SetLastReadSeam(std::function<void()> seam);

private:
    enum class EOffer
    {
        Taken,
        NoServer,   // none, or it ended without taking the path
        NotTaken,   // refused, another user's, or no answer in time
        Wait,       // told to wait and let go unheld (or its queue full): the program is there
    };
    enum class EBind
    {
        Bound,
        Live,     // a program holds the socket; liveFd connected to it
        Failed,
    };
    EBind BindAs(const CString& socketPath, bool wait, int* liveFd);
    static EOffer OfferOn(int fd, const CString& path, DWORD timeoutMs);
    struct SConnection;
    struct SImpl;
    // Under the lock: one pass over the socket and every connection. TRUE when one was accepted.
    // all: every connection; else those the thread found ready and those due.
    bool ServeAll(bool all = true);
    void Deliver();
    void RunThread();
    static void* ThreadMain(void* server);
    std::unique_ptr<SImpl> m_impl;
};
