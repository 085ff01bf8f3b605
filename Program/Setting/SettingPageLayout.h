// The settings pages' common last layout step, and the faces and fonts of the sheet's controls.
#pragma once

#include <initializer_list>

#include "Program/Component/CGBaseDialog.h"

class CFont;

// Lays the page out in layout kind nKind (0 small, 1 large): the window moves to its view, whose
// rectangle goes to *prcBackground, and the controls to their rectangles.
void ApplyPageLayout(CGBaseDialog* pPage, int nKind, RECT* prcBackground);

// Each of the page's labels takes the resource string of its control id.
void SetStaticTexts(CWnd* pPage, std::initializer_list<UINT> ids);

// The tag of the layout kind: "_LARGE" in place of "_SMALL" for the large kind (1).
CString LayoutKindTag(LPCWSTR szSmallTag, int nKind);

// The button or picture static nId takes the image of the kind at the size of the rectangle of
// the kind, both named by their small tags.
void FitControlImage(CGBaseDialog* pDialog, UINT nId, LPCWSTR szSmallImageTag, LPCWSTR szSmallRectTag,
                     int nKind);

// Each of the controls that exists takes the font.
void SetControlFonts(CWnd* pParent, CFont* pFont, std::initializer_list<UINT> ids);
