// The kernel area: handles, files and folders, dates and times, disk space, synchronisation,
// threads, processes and modules.
#pragma once

#include "platform/kernel/date_time.h"
#include "platform/kernel/disk.h"
#include "platform/kernel/files.h"
#include "platform/kernel/handle.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/sync.h"
#include "platform/kernel/threads.h"
#include "platform/kernel/mapping.h"
#include "platform/kernel/process.h"
#include "platform/kernel/module.h"
#include "platform/kernel/temp_file.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/environment.h"
#include "platform/kernel/locale.h"
