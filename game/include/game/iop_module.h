// IOP module loading at start-up: the update image, then the pad, memory-card and sound modules,
// the sound driver and the streamed-audio module, each from the disc by its console path.
#pragma once

// Tries of the IOP reboot and of the poll for its end before start-up gives up.
inline constexpr int kIopRebootTries = 100;

// The module id (0 or more), negative on failure.
int _LoadIOPModule(const char* name);
// 1 once the IOP runs the update image; 0 after "IOP reboot failed.\n" when the reboot is
// refused, or does not finish, kIopRebootTries times.
int ReloadDefaultModule();
int LoadPadModule();
int LoadMemoryCardModule();
int LoadSoundModule();
// Stores the driver's module id (or the negative error) through id.
int LoadMerithDriver(int* id);
int LoadADXDriver();
int LimitIOPMemory();
