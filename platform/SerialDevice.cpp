/*
 * Opens a serial port for one owner and drives it through the kernel's terminal calls.
 * OpenSerialDevice asks the installed hook first, then opens the path, claims it twice and hands
 * the descriptor to a CTtyDevice, which closes it when destroyed. The device's methods report
 * failure as a negative errno, while OpenSerialDevice gives a positive one through its error
 * argument.
 */
#include "platform/SerialDevice.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

CSerialDevice::~CSerialDevice() = default;

namespace
{
SerialDeviceHook& Hook()
{
    static SerialDeviceHook hook;
    return hook;
}

int Result(int rc)
{
    return rc < 0 ? -errno : 0;
}

class CTtyDevice final : public CSerialDevice
{
public:
    explicit CTtyDevice(int fd) : m_fd(fd) {}

    ~CTtyDevice() override
    {
        // The exclusive flag outlives the descriptor on some drivers; the next owner must not
        // meet it.
        ioctl(m_fd, TIOCNXCL);
        close(m_fd);
    }

    int GetLine(termios* line) override { return Result(tcgetattr(m_fd, line)); }
    // TCSANOW applies the settings at once, without waiting for queued output. tcsetattr succeeds
    // if it could make even one of the changes, so only GetLine shows what was taken.
    int SetLine(const termios& line) override { return Result(tcsetattr(m_fd, TCSANOW, &line)); }

    int GetModemLines(int* bits) override { return Result(ioctl(m_fd, TIOCMGET, bits)); }

    int SetModemLines(int setBits, int clearBits) override
    {
        int result = 0;
        // Setting comes before clearing, so a line named in both masks ends up cleared. A failure
        // of the first does not stop the second; the later error is returned.
        if (setBits != 0 && ioctl(m_fd, TIOCMBIS, &setBits) < 0)
            result = -errno;
        if (clearBits != 0 && ioctl(m_fd, TIOCMBIC, &clearBits) < 0)
            result = -errno;
        return result;
    }

    int GetErrorCounts(SerialErrorCounts* counts) override
    {
        serial_icounter_struct icount{};
        if (ioctl(m_fd, TIOCGICOUNT, &icount) < 0)
            return -errno;
        // These are the driver's running totals, which reading does not reset; new errors show as
        // the difference between two calls.
        counts->frame = static_cast<DWORD>(icount.frame);
        counts->overrun = static_cast<DWORD>(icount.overrun);
        counts->parity = static_cast<DWORD>(icount.parity);
        counts->brk = static_cast<DWORD>(icount.brk);
        counts->bufOverrun = static_cast<DWORD>(icount.buf_overrun);
        return 0;
    }

    int GetQueueCounts(int* input, int* output) override
    {
        *input = 0;
        *output = 0;
        if (ioctl(m_fd, FIONREAD, input) < 0)
            return -errno;
        return Result(ioctl(m_fd, TIOCOUTQ, output));
    }

    int Purge(bool input, bool output) override
    {
        if (!input && !output)
            return 0;
        return Result(tcflush(m_fd, input && output ? TCIOFLUSH : input ? TCIFLUSH : TCOFLUSH));
    }

    int SetBreak(bool on) override { return Result(ioctl(m_fd, on ? TIOCSBRK : TIOCCBRK)); }

    long Read(void* buffer, long count) override
    {
        // The descriptor is non-blocking, so this returns at once even with nothing received. A
        // negative count would turn into a huge size.
        const ssize_t got = read(m_fd, buffer, static_cast<size_t>(count));
        return got < 0 ? -errno : static_cast<long>(got);
    }

    long Write(const void* buffer, long count) override
    {
        // May take fewer bytes than given; the caller has to send the rest.
        const ssize_t put = write(m_fd, buffer, static_cast<size_t>(count));
        return put < 0 ? -errno : static_cast<long>(put);
    }

    SerialPoll GetInputPoll() const override { return {m_fd, POLLIN}; }
    SerialPoll GetOutputPoll() const override { return {m_fd, POLLOUT}; }

private:
    const int m_fd;
};
} // namespace

std::unique_ptr<CSerialDevice> OpenSerialDevice(const char* path, int* error)
{
    *error = 0;
    if (const SerialDeviceHook& hook = Hook()) {
        // Neither a device nor an error from the hook means it passes on this path, and the real
        // one is opened.
        std::unique_ptr<CSerialDevice> device = hook(path, error);
        if (device || *error != 0)
            return device;
    }

    // O_NONBLOCK also keeps the open from waiting for a carrier, and O_NOCTTY keeps the port from
    // becoming the controlling terminal.
    const int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return nullptr;
    }
    // TIOCEXCL keeps other programs out, except root; the lock keeps out everyone who opens
    // through here, root and this process included.
    if (ioctl(fd, TIOCEXCL) < 0) {
        *error = errno;
        close(fd);
        return nullptr;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) < 0) {
        *error = errno == EWOULDBLOCK ? EBUSY : errno;
        close(fd);
        return nullptr;
    }
    return std::make_unique<CTtyDevice>(fd);
}

void SetSerialDeviceHook(SerialDeviceHook hook)
{
    // An empty hook restores the real devices.
    Hook() = std::move(hook);
}
