// CPollEvent: an event that poll() can wait for together with a device's descriptor, so one
// thread can sleep on its device and on wake-ups from other threads at once. Its descriptor is
// readable while the event is set. It stays set until Reset (manual reset); a thread that
// serves it resets it before it looks at the state the event stands for, so no Set is lost.
// Set, Reset and IsSet are safe from any thread.
#pragma once

class CPollEvent
{
public:
    CPollEvent();
    ~CPollEvent();

    CPollEvent(const CPollEvent&) = delete;
    CPollEvent& operator=(const CPollEvent&) = delete;

    void Set();
    void Reset();
    bool IsSet() const;

    // The descriptor to poll for POLLIN.
    int GetDescriptor() const { return m_fd; }

private:
    int m_fd;
};
