// SIF RPC and module control of the stand-in: servers registered by IOP service modules, blocking
// calls that copy the send bytes into the server's buffer and its reply back, and module ids.
// Models the console's sifrpc/loadfile behaviour; a server that no module registered is never
// going to appear here (modules start synchronously), so binding to it fails at once.
#include <cstdio>
#include <cstring>
#include <vector>

#include "iop/sif.h"

// A registered server. The record is owned by the servers list and clients hold plain pointers to
// it, while the buffer belongs to whoever registered it.
struct sceSifServeData {
  u32 server_id;
  iop::RpcServerFunction fn;
  void* buffer;
  u32 buffer_size;
  void* ctx;
};

namespace iop {
void SifDmaReset();  // sif_dma.cpp
}

namespace {

struct RunningModule {
  int id;
  const iop::ServiceModule* module;
};

struct RpcState {
  std::vector<sceSifServeData*> servers;
  std::vector<iop::ServiceModule> registered;
  std::vector<RunningModule> running;
  int next_module_id = 1;
  u32 refuse_calls = 0;
  u32 refuse_server = iop::kAnyServer;
  // Number of coming binds that return success but leave the client without a server.
  u32 bind_not_ready = 0;
  u32 bind_failures = 0;
};

// Created on first use and never destroyed, so it can be used from static initialisers and
// destructors in any order.
RpcState& State() {
  static RpcState* s = new RpcState;
  return *s;
}

sceSifServeData* FindServer(u32 sid) {
  for (sceSifServeData* s : State().servers)
    if (s->server_id == sid) return s;
  return nullptr;
}

// Compares addresses without reading through sd, because a client may still hold a pointer to a
// record that has been deleted.
bool LiveServer(const sceSifServeData* sd) {
  for (sceSifServeData* s : State().servers)
    if (s == sd) return true;
  return false;
}

}  // namespace

void sceSifInitRpc(u32 /*mode*/) {}

int sceSifBindRpc(sceSifClientData* cd, u32 server_id, u32 /*mode*/) {
  RpcState& st = State();
  if (!cd) return -SIF_RPCE_SENDP;
  if (st.bind_failures) {
    --st.bind_failures;
    // An injected failure returns before cd is touched, so an earlier binding stays in place.
    return -SIF_RPCE_SENDP;
  }
  cd->server_id = server_id;
  // Cleared first, so each return below leaves either the server found or null. A result of 0
  // alone does not prove a binding; callers must also look at serve and bind again while it is
  // null.
  cd->serve = nullptr;
  if (st.bind_not_ready) {
    --st.bind_not_ready;
    return 0;
  }
  sceSifServeData* s = FindServer(server_id);
  if (!s) return -SIF_RPCE_GETP;
  cd->serve = s;
  return 0;
}

// Runs the server function directly, so the reply is in place and end_function has been called by
// the time this returns, whatever the mode.
int sceSifCallRpc(sceSifClientData* cd, u32 fno, u32 /*mode*/, void* send, int ssize, void* receive, int rsize,
                  sceSifEndFunc end_function, void* end_param) {
  RpcState& st = State();
  if (!cd || !cd->serve || !LiveServer(cd->serve) || ssize < 0 || rsize < 0) return -SIF_RPCE_SENDP;
  sceSifServeData* s = cd->serve;
  // Comes after the liveness check because it reads the server record. Calls to servers other than
  // the chosen one do not use up the count.
  if (st.refuse_calls && (st.refuse_server == iop::kAnyServer || st.refuse_server == s->server_id)) {
    --st.refuse_calls;
    return -SIF_RPCE_SENDP;
  }
  if (static_cast<u32>(ssize) > s->buffer_size) return -SIF_RPCE_SENDP;
  cd->command = fno;
  if (ssize > 0) std::memcpy(s->buffer, send, static_cast<u32>(ssize));
  void* reply = s->fn(fno, s->buffer, ssize, s->ctx);
  if (receive && rsize > 0) {
    // The server must return at least rsize readable bytes; a null reply gives the caller zeros
    // instead of stale data.
    if (reply)
      std::memcpy(receive, reply, static_cast<u32>(rsize));
    else
      std::memset(receive, 0, static_cast<u32>(rsize));
  }
  if (end_function) end_function(end_param);
  return 0;
}

// Calls the module's stop routine but leaves it in the running list; sceSifUnloadModule is what
// removes it. A module without a stop routine gives result 0.
int sceSifStopModule(int module_id, int args, const char* argp, int* result) {
  RpcState& st = State();
  for (RunningModule& m : st.running) {
    if (m.id != module_id) continue;
    int r = m.module->stop ? m.module->stop(module_id, args, argp) : 0;
    if (result) *result = r;
    return module_id;
  }
  return -1;
}

// Just drops the list entry and does not call the stop routine, so callers stop the module first.
int sceSifUnloadModule(int module_id) {
  RpcState& st = State();
  for (auto it = st.running.begin(); it != st.running.end(); ++it) {
    if (it->id != module_id) continue;
    st.running.erase(it);
    return module_id;
  }
  return -1;
}

namespace iop {

// Refuses a null function and an id already in use, so a server must be removed before its id can
// be registered again.
bool RegisterRpcServer(u32 server_id, RpcServerFunction fn, void* buffer, u32 buffer_size, void* ctx) {
  if (!fn || FindServer(server_id)) return false;
  State().servers.push_back(new sceSifServeData{server_id, fn, buffer, buffer_size, ctx});
  return true;
}

void RemoveRpcServer(u32 server_id) {
  auto& v = State().servers;
  for (auto it = v.begin(); it != v.end(); ++it) {
    if ((*it)->server_id != server_id) continue;
    delete *it;
    v.erase(it);
    return;
  }
}

void RegisterServiceModule(const ServiceModule& module) {
  RpcState& st = State();
  for (ServiceModule& m : st.registered) {
    if (std::strcmp(m.name, module.name) == 0) {
      m = module;
      return;
    }
  }
  st.registered.push_back(module);
}

const ServiceModule* FindServiceModule(const char* name) {
  if (!name) return nullptr;
  for (const ServiceModule& m : State().registered)
    if (std::strcmp(m.name, name) == 0) return &m;
  return nullptr;
}

// The id is taken before the start routine runs, so a failed start uses one up. A nonzero result
// means the module does not stay: it is passed to start_result, and the function returns -1.
int StartServiceModule(const char* name, int args, const char* argp, int* start_result) {
  RpcState& st = State();
  const ServiceModule* m = FindServiceModule(name);
  if (!m) return -1;
  int id = st.next_module_id++;
  int r = m->start ? m->start(id, args, argp) : 0;
  if (start_result) *start_result = r;
  if (r != 0) return -1;
  st.running.push_back({id, m});
  return id;
}

bool ModuleRunning(int module_id) {
  for (const RunningModule& m : State().running)
    if (m.id == module_id) return true;
  return false;
}

void SifInjectRpcRefusal(u32 count, u32 server_id) {
  State().refuse_calls = count;
  State().refuse_server = server_id;
}
void SifInjectBindNotReady(u32 count) { State().bind_not_ready = count; }
void SifInjectBindFailure(u32 count) { State().bind_failures = count; }

void SifReset() {
  RpcState& st = State();
  // Works on a copy, so a stop routine that unloads modules does not disturb the loop.
  std::vector<RunningModule> running = st.running;
  for (const RunningModule& m : running)
    if (m.module->stop) m.module->stop(m.id, 0, nullptr);
  st.running.clear();
  // Servers go after the stop routines, which may still remove their own by id; what remains is
  // freed here.
  for (sceSifServeData* s : st.servers) delete s;
  st.servers.clear();
  st.refuse_calls = 0;
  st.refuse_server = kAnyServer;
  st.bind_not_ready = 0;
  st.bind_failures = 0;
  // Comes last so that stop routines still find their IOP blocks and watchers. Registered modules
  // and the id counter are kept, so modules can start again under fresh ids.
  SifDmaReset();
}

}  // namespace iop
