// The settings pages' common last layout step.
#pragma once

#include <initializer_list>

#include "Program/Component/CGBaseDialog.h"

// Lays the page out in layout kind nKind (0 small, 1 large): the window moves to its view, whose
// rectangle goes to *prcBackground, and the controls to their rectangles.
void ApplyPageLayout(CGBaseDialog* pPage, int nKind, RECT* prcBackground);

// Each of the page's labels takes the resource string of its control id.
void SetStaticTexts(CWnd* pPage, std::initializer_list<UINT> ids);
