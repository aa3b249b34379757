/*
 * Version facts for ELF modules, which carry none: Load clears every field and always reports that
 * no record exists.
 */
#include "app/crash/ModuleVersionInfo.h"

void CModuleVersionInfo::Clear()
{
    for (int i = 0; i < 4; ++i) {
        fileVersion[i] = 0;
        productVersion[i] = 0;
    }
    companyName[0] = '\0';
    productName[0] = '\0';
    fileDescription[0] = '\0';
}

bool CModuleVersionInfo::Load(const char* path)
{
    Clear();
    (void)path; // ELF modules have no version record
    return false;
}
