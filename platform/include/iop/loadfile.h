// IOP module loading, the IOP reboot and the small IOP-side services the game starts with (the
// IOP heap, the disc and its media mode, the console language). Models the console's loadfile,
// IOP reset, libcdvd start and libscf: a module is loaded from the disc by its console path
// "cdrom0:\DIR\NAME.IRX;1", which is looked up inside the disc root (the folder --data names;
// names match in any case, the version is dropped). The file's bytes are not read: a module the
// stand-in knows starts as its host service; the IOP reboot is accepted when the update image
// file is there and is done after one poll.
#pragma once
#include <string>
#include <vector>

#include "ee/types.h"

// Loads and starts a module: its id (> 0), or a negative value when the file is missing, its
// name is not one the stand-in serves, or a failure was injected.
int sceSifLoadModule(const char* path, int args, const char* argp);
// Starts rebooting the IOP with the update image `img` (a console path): 1 when accepted, 0 when
// the image is missing or the reboot was refused.
int sceSifRebootIop(const char* img);
// 1 once the reboot has finished (the first poll after a reboot answers 0), else 0.
int sceSifSyncIop();
void sceSifLoadFileReset();
int sceFsReset();
// Sets up the EE's view of the IOP heap: 0, or a negative value on failure.
int sceSifInitIopHeap();
// Starts the disc service: 1.
int sceCdInit(int mode);
// Media mode of the disc (1 CD, 2 DVD): 1.
int sceCdMmode(int media);
// Language of the console (0 Japanese, 1 English, 2 French, 3 Spanish, 4 German, 5 Italian, ...).
int sceScfGetLanguage();

namespace iop {

// Error values of sceSifLoadModule.
enum : int { kLoadErrNoFile = -203, kLoadErrUnknown = -204, kLoadErrInjected = -205 };

// Console paths of the modules loaded since the last reset, in order (successful loads only).
const std::vector<std::string>& ModuleLoadLog();
// Console paths of every load tried, successful or not.
const std::vector<std::string>& ModuleLoadTries();
// The next load of a module whose file name (for example "MRDRV.IRX", any case) matches fails.
void InjectModuleLoadFailure(const std::string& file_name);
// The next `count` reboot requests are refused (kRefuseForever: every one).
inline constexpr u32 kRefuseForever = 0xFFFFFFFFu;
void RefuseIopReboot(u32 count);
// Reboots accepted and sync polls made since the last reset.
u32 IopRebootCount();
u32 IopSyncPollCount();
// The next sceSifInitIopHeap answers a negative value.
void FailIopHeap();
// Language sceScfGetLanguage answers (English until set).
void SetConsoleLanguage(int language);
// Last media mode given to sceCdMmode (0 before any).
int CdMediaMode();
// Forgets loads, injections, the language and the disc state; registered services stay.
void ResetModuleLoader();

}  // namespace iop
