// The three registry value classes.
#pragma once

#include "Program/Common/CRegValueBinary.h"
#include "Program/Common/CRegValueDword.h"
#include "Program/Common/CRegValueString.h"
