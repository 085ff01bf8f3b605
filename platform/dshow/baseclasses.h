// The DirectShow base classes that filters derive from.
#pragma once

#include "platform/dshow/amfilter.h"
#include "platform/dshow/combase.h"
#include "platform/dshow/mtype.h"
#include "platform/dshow/property_page.h"
#include "platform/dshow/renderer.h"
#include "platform/dshow/source.h"
#include "platform/dshow/transform.h"
