// SIF: the EE side of the EE-IOP link (RPC calls, DMA into IOP memory, module control) and the
// registry through which the stand-in's IOP service modules offer RPC servers and receive DMA.
// Models the console's SIF libraries: RPC calls block until the server answered, a DMA transfer
// lands in IOP memory before sceSifDmaStat reports it done, and the DMA queue can be full.
#pragma once
#include "ee/memory.h"
#include "ee/types.h"

struct sceSifServeData;  // a server as the RPC layer knows it (opaque to clients)
using sceSifEndFunc = void (*)(void* param);

// Client side of a binding; `serve` is non-null once the server has been found.
struct sceSifClientData {
  u32 command;  // last function number called
  void* buff;
  void* cbuff;
  sceSifEndFunc end_function;
  void* end_param;
  sceSifServeData* serve;
  u32 server_id;
};

// One EE-to-IOP transfer: EE source address, IOP destination address, byte count, mode.
struct sceSifDmaData {
  u32 data;
  u32 addr;
  u32 size;
  u32 mode;
};

// RPC call modes.
enum : u32 { SIF_RPCM_NOWAIT = 0x01, SIF_RPCM_NOWBDC = 0x02 };
// RPC errors (returned negated).
enum : int { SIF_RPCE_GETP = 1, SIF_RPCE_SENDP = 2 };

void sceSifInitRpc(u32 mode);
// 0 when the request went out (cd->serve stays null while no such server is up yet); negative
// when the request could not be made.
int sceSifBindRpc(sceSifClientData* cd, u32 server_id, u32 mode);
// Sends ssize bytes, runs the server function, copies rsize bytes of its reply into receive.
int sceSifCallRpc(sceSifClientData* cd, u32 fno, u32 mode, void* send, int ssize, void* receive, int rsize,
                  sceSifEndFunc end_function, void* end_param);
// Queues `count` transfers as one request; the id (non-zero) or 0 when the queue is full.
u32 sceSifSetDma(sceSifDmaData* sdd, int count);
// Negative once the request is done; 0 or more while it is pending.
int sceSifDmaStat(u32 id);
// Module control: the module's id on success, negative on failure.
int sceSifStopModule(int module_id, int args, const char* argp, int* result);
int sceSifUnloadModule(int module_id);

namespace iop {

// IOP main memory: 2 MB at IOP address 0.
inline constexpr u32 kIopMemorySize = 0x200000;
// Lowest address handed to service modules (below it lies the IOP kernel).
inline constexpr u32 kIopUserBase = 0x100000;
inline constexpr u32 kAnyAddress = 0xFFFFFFFFu;
inline constexpr u32 kAnyServer = 0xFFFFFFFFu;

// Host view of IOP memory; null when [addr, addr+size) leaves it.
u8* IopMemory(u32 addr, u32 size);
// Reserves IOP memory for a service module's buffers; 0 when none is left.
u32 IopAlloc(u32 size, u32 align);
// Returns a block IopAlloc gave (0 or an unknown address is ignored).
void IopFree(u32 addr);
// Bytes of IOP memory the modules hold.
u32 IopBytesInUse();

// An RPC server: called with the function number and the received bytes (in `buffer`); returns
// the reply bytes the client copies from.
using RpcServerFunction = void* (*)(u32 fno, void* data, int size, void* ctx);
bool RegisterRpcServer(u32 server_id, RpcServerFunction fn, void* buffer, u32 buffer_size, void* ctx);
void RemoveRpcServer(u32 server_id);

// Called after a DMA transfer has landed in a watched IOP range (the module's polling loop).
using DmaArrival = void (*)(u32 iop_addr, u32 size, void* ctx);
void WatchDma(u32 iop_addr, u32 size, DmaArrival fn, void* ctx);
void UnwatchDma(void* ctx);

// A host service standing in for an IOP module file. `start` gets the module id and returns 0
// when the module stays resident; `stop` returns the module's stop result.
struct ServiceModule {
  const char* name;
  int (*start)(int module_id, int args, const char* argp);
  int (*stop)(int module_id, int args, const char* argp);
};
// Modules are registered by name once; starting one gives it an id (> 0).
void RegisterServiceModule(const ServiceModule& module);
const ServiceModule* FindServiceModule(const char* name);
// Starts a registered module: its id, or a negative value when none has that name or its start
// failed (*start_result gets the start function's answer when given).
int StartServiceModule(const char* name, int args, const char* argp, int* start_result);
bool ModuleRunning(int module_id);

// Failure injection for tests. The next `count` DMA requests to iop_addr (or to any address)
// report a full queue; the next `count` RPC calls to server_id (or any server) are refused; the
// next `count` binds find the server not up yet.
void SifInjectDmaQueueFull(u32 count, u32 iop_addr = kAnyAddress);
void SifInjectRpcRefusal(u32 count, u32 server_id = kAnyServer);
void SifInjectBindNotReady(u32 count);
void SifInjectBindFailure(u32 count);
u32 SifDmaRequestCount();  // requests accepted since the last reset

// Stops every running module, drops servers, watchers and injections, clears IOP memory.
void SifReset();

}  // namespace iop
