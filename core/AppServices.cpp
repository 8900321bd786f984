#include "core/AppServices.h"

namespace
{
CAppServices* g_appServices = nullptr;
} // namespace

CAppServices* GetAppServices()
{
    return g_appServices;
}

void SetAppServices(CAppServices* services)
{
    g_appServices = services;
}

void RemoveAppServices(const CAppServices* services)
{
    if (g_appServices == services)
        g_appServices = nullptr;
}

CAppServices* GetTracer()
{
    CAppServices* services = GetAppServices();
    return services && services->IsTracing() ? services : nullptr;
}

void TraceLine(const CString& text, UINT traceClass)
{
    if (CAppServices* services = GetTracer())
        services->Trace(text, traceClass);
}
