/*
 * Keeps one unowned pointer to the installed services and looks it up afresh on each call, so that
 * without services callers get NULL, a dropped trace line or the default web address.
 */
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
    // An object that goes after another was installed must not take the newer one out. Only the
    // addresses are compared; the object itself is not touched.
    if (g_appServices == services)
        g_appServices = nullptr;
}

CWnd* GetAppMainWnd()
{
    const CAppServices* services = GetAppServices();
    return services ? services->GetMainWnd() : nullptr;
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

CString FileVersionMessage(int version, const char* section)
{
    const CAppServices* services = GetAppServices();
    const CString webAddress = services ? services->GetWebAddress() : CString(CAppServices::kDefaultWebAddress);
    CString text;
    text.Format("Sorry. The file version %d for [%s]\nis not supproted by this version.\nTry ", version, section);
    return text + webAddress + " to load an update.";
}
