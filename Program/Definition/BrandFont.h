// The program's cached brand fonts, made on first use and kept for the process.
#pragma once

#include "platform/mfc/gdi_object.h"

CFont* GetBrandFontDefault();
CFont* GetBrandFont1();
CFont* GetBrandFont2();
CFont* GetBrandFont3();
CFont* GetBrandFont4();
CFont* GetBrandFont1Small();
CFont* GetBrandFont2Small();
CFont* GetBrandFont410Bold();
CFont* GetBrandFont130();
CFont* GetBrandFont147();
