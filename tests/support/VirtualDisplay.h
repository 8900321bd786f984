// An X display of the test's own: an Xvfb server started for as long as the object lives, on a
// display number it picks free itself, so tests that run at the same time never meet.
#pragma once

#include <string>
#include <sys/types.h>

class CVirtualDisplay
{
public:
    // Starts the server and waits (at most 20 s) until it takes connections.
    CVirtualDisplay();
    // Ends the server.
    ~CVirtualDisplay();
    CVirtualDisplay(const CVirtualDisplay&) = delete;
    CVirtualDisplay& operator=(const CVirtualDisplay&) = delete;

    bool IsRunning() const { return m_number >= 0; }
    // ":<number>", the value DISPLAY takes; "" when the server did not start.
    std::string GetName() const { return m_number >= 0 ? ":" + std::to_string(m_number) : std::string(); }

private:
    pid_t m_server = -1;
    int m_number = -1;
};
