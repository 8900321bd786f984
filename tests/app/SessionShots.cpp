#include "tests/app/OperatorSession.h"

void SessionShot(SOperatorSession& /*session*/, const char* /*name*/)
{
}
