#include "tests/app/OperatorSession.h"

void SessionStepApproach(SOperatorSession& /*session*/)
{
}

void SessionStepFrequencyCalibration(SOperatorSession& /*session*/)
{
}
