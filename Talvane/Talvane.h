// The messenger camera-default library: one export that makes the virtual camera the video
// device of the current Skype user.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// 1 when the configuration existed, loaded and its video device was set (or it names none);
// 0 otherwise.
__attribute__((visibility("default"))) int SetSkypeDefaultSourceFilter(void);

#ifdef __cplusplus
}
#endif
