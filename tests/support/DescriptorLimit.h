// The test's own soft limit of open descriptors raised to its hard one while the object lives,
// for tests that hold the clients' ends of many connections.
#pragma once

#include <sys/resource.h>

class CRaisedDescriptorLimit
{
public:
    CRaisedDescriptorLimit()
    {
        if (::getrlimit(RLIMIT_NOFILE, &m_saved) != 0)
            return;
        rlimit raised = m_saved;
        raised.rlim_cur = m_saved.rlim_max;
        m_raised = ::setrlimit(RLIMIT_NOFILE, &raised) == 0;
    }
    ~CRaisedDescriptorLimit()
    {
        if (m_raised)
            ::setrlimit(RLIMIT_NOFILE, &m_saved);
    }
    CRaisedDescriptorLimit(const CRaisedDescriptorLimit&) = delete;
    CRaisedDescriptorLimit& operator=(const CRaisedDescriptorLimit&) = delete;

    // The limit now; 0 when it could not be raised.
    rlim_t GetLimit() const { return m_raised ? m_saved.rlim_max : 0; }

private:
    rlimit m_saved{};
    bool m_raised = false;
};
