#include "tests/app/OperatorSession.h"

void SessionStepFromTheDesktop(SOperatorSession& /*session*/)
{
}

void SessionStepExitInMidFrame(SOperatorSession& /*session*/)
{
}
