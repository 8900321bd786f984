/*
 * Ties an operation to one buffer through an event listener and turns that buffer's rows into a
 * reused output line. SetSource sizes the line, Apply refits it and has the derived class fill it
 * through Compute, and buffer events renew or drop it in between.
 */
#include "views/LineOperation.h"

#include "core/DataBuffer.h"
#include "core/EventSource.h"

CLineOperation::~CLineOperation()
{
    Unbind();
}

void CLineOperation::SetSource(CDataBuffer* buffer)
{
    // Dropping the earlier registration first leaves one listener, even when the same buffer is
    // set again.
    Unbind();
    m_source = buffer;
    if (!m_source)
        return;
    m_source->AddListener(CEventListener(this, &CLineOperation::OnBufferEvent));
    m_listening = true;
    m_output.assign(m_source->GetPoints(), 0);
}

void CLineOperation::Unbind()
{
    if (m_source && m_listening)
        m_source->RemoveListener(CEventListener(this, &CLineOperation::OnBufferEvent));
    m_listening = false;
    m_source = nullptr;
    // Swapping with an empty vector gives the memory back, which clear() need not do.
    std::vector<signed char>().swap(m_output);
}

const signed char* CLineOperation::Apply(WORD line)
{
    const signed char* row = m_source ? m_source->GetLine(line) : nullptr;
    if (!row)
        return nullptr;
    if (m_output.size() != m_source->GetPoints())
        m_output.resize(m_source->GetPoints());
    signed char* const out = m_output.data();
    Compute(row, out, static_cast<int>(m_output.size()));
    return out;
}

void CLineOperation::OnBufferEvent(CEventInfo* info)
{
    switch (info->GetId()) {
    case 1:
        // The buffer is going: forget it without calling it.
        m_listening = false;
        m_source = nullptr;
        std::vector<signed char>().swap(m_output);
        break;
    case CDataBuffer::kSizeChanged:
        // A new line, so that no pointer into the old one stays usable.
        std::vector<signed char>(m_source->GetPoints(), 0).swap(m_output);
        break;
    default:
        break;
    }
}
