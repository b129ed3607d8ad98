// Start and stop of the stream and movie middleware, once, from the game system's start-up and
// shut-down.
#pragma once

// Sets up the host folder (when given) and the disc root (when given), the middleware's servers,
// marks streamed audio active and starts the stream player. Answers 1.
int VdAdxPlayerInitSystem(const char* disc_root, const char* host_root);
void VdAdxPlayerExitSystem();
// timing 0: the movie player runs its decode server from the v-blank; otherwise from the frame.
void VdSfdPlayerInitSystem(int timing);
void VdSfdPlayerExitSystem();
// The middleware's error callbacks: the message as a line through the error printer.
void VdAdxPlayerErrorFunction(void* obj, char* msg);
void VdSfdPlayerErrorFunction(void* obj, char* msg);
