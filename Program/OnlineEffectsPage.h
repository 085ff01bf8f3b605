// The online effects pages, where the user finds more emotions and frames, and the process-wide
// link that opens them and that the effect-pack dialog shows.
#pragma once

#include "platform/base/base.h"

class CHyperLinkStatic;

CHyperLinkStatic& GetOnlineEffectsLink();
// Built once from the PlazzetURL setting or the built-in page, with the language code.
const CString& GetOnlineEffectsURL();
// FALSE when the page could not be handed to a web browser (none was found).
BOOL OpenEmotionEffectsPage();
BOOL OpenFrameEffectsPage();
