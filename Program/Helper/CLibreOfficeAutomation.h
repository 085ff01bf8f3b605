// The presentation program's object model over LibreOffice: a presentation is opened by
// converting it to PDF (soffice --headless --convert-to pdf), and each slide is exported as a
// JPEG picture of the asked size from that PDF's page (pdftoppm).
#pragma once

#include <memory>

#include "Program/Helper/CAutomationObject.h"

// The Application object; null when soffice or pdftoppm is not installed.
std::shared_ptr<CAutomationObject> CreateLibreOfficeApplication();
