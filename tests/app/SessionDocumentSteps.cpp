#include "tests/app/OperatorSession.h"

void SessionStepSave(SOperatorSession& /*session*/)
{
}

void SessionStepPaletteAndWorkspace(SOperatorSession& /*session*/)
{
}

void SessionStepReopen(SOperatorSession& /*session*/)
{
}

void SessionStepPrintToPdf(SOperatorSession& /*session*/)
{
}
