#include "tests/app/OperatorSession.h"

void SessionStepMeasure(SOperatorSession& /*session*/)
{
}

void SessionStepRoughness(SOperatorSession& /*session*/)
{
}

void SessionStepExport(SOperatorSession& /*session*/)
{
}
