#include "tests/app/OperatorSession.h"

void SessionStepStart(SOperatorSession& /*session*/)
{
}

void SessionStepPanels(SOperatorSession& /*session*/)
{
}

void SessionStepSetUp(SOperatorSession& /*session*/)
{
}

void SessionStepScanAndCapture(SOperatorSession& /*session*/)
{
}
