// Sound-driver stand-in: the IOP module behind RPC server 0x2000. It answers the client's RPC
// calls, consumes command batches and bank chunks as they land in its IOP buffers, keeps the
// bank, program, port and play tables, and writes the status block back into EE memory.
// Models the console driver's protocol; no audio is synthesised from banks or sequences.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "iop/libsdr.h"
#include "iop/sound_driver.h"

namespace iop {
namespace {

using snd::CommandBatch;
using snd::CommandPacket;
using snd::ControlBlock;
using snd::StatusBlock;

// Serves the client through two paths, RPC calls and DMA arrivals, over one shared state reached
// with D(). Start allocates the IOP buffers, registers OnRpc and watches the batch and
// control-block buffers; the client asks for the addresses by RPC and then writes there. A landing
// batch goes through OnBatch to Apply, and a landing control block makes OnControlBlock file the
// waiting chunk under its bank. Both are ignored until RPC 0 or 10 marks the driver initialised.
// WriteStatus then copies a summary of the state to the EE address registered by RPC 8.
struct Driver {
  SoundDriverConfig config;
  SoundDriverState state;
  alignas(16) s32 rpc_buffer[64] = {};
  alignas(16) s32 rpc_reply[16] = {};
  u8 last_play[2][kSoundDriverPorts] = {};
};

// Created on first use and never destroyed, so references into it hold until the process ends. The
// configuration sits beside the state, not in it, because Start replaces the whole state and the
// configuration has to outlive that.
Driver& D() {
  static Driver* d = new Driver;
  return *d;
}

// Message ids are packed high byte first, while volumes and depths are low byte first: 00 00 01 02
// gives 0x102 here, and 34 12 gives 0x1234 in ReadLe16. Reading byte by byte also works at
// unaligned offsets.
u32 ReadBe32(const u8* p) { return u32{p[0]} << 24 | u32{p[1]} << 16 | u32{p[2]} << 8 | p[3]; }
u16 ReadLe16(const u8* p) { return static_cast<u16>(p[0] | p[1] << 8); }

// Output ports form one row, BGM first and SE after it. With bgm_out 2 and se_out 4, ports 0-1 are
// BGM and 2-5 are SE. RPC 0 keeps the sum within kSoundDriverPorts.
u16 OutPorts() { return static_cast<u16>(D().state.bgm_out + D().state.se_out); }

// An unseen block gets a new record, even if the chunk that named it is then refused.
// SoundDriverState::Bank looks a block up without adding one.
SoundBankRecord& BankFor(u32 block) {
  auto& banks = D().state.banks;
  for (SoundBankRecord& b : banks)
    if (b.block == block) return b;
  banks.push_back(SoundBankRecord{});
  banks.back().block = block;
  return banks.back();
}

// Clears what a start or restart leaves fresh: play state, assignments, volumes, voices.
void ResetPorts() {
  SoundDriverState& s = D().state;
  for (int i = 0; i < kSoundDriverPorts; ++i) {
    s.bgm[i] = SoundBgmInput{};
    s.se_out_of_in[i] = 0;
    s.se_voices[i].clear();
    s.port_volume[i] = 0x100;
    s.programs[i] = SoundProgramBinding{};
  }
  // The remembered play flags are cleared too, so a sound cut off by the reset does not count as a
  // change in the next status block.
  std::memset(D().last_play, 0, sizeof D().last_play);
}

// An SE input has no voices of its own; it counts as playing while the output it is assigned to
// has any. Inputs sharing an output therefore report together: after a reset all are assigned to
// SE output 0, so one voice there marks each configured input as playing.
bool SeInputPlaying(int in) {
  const SoundDriverState& s = D().state;
  if (in >= s.se_in) return false;
  int out = s.bgm_out + s.se_out_of_in[in];
  return out < kSoundDriverPorts && !s.se_voices[out].empty();
}

// Writes the status block into EE memory, as the driver's SIF transfer back would.
void WriteStatus() {
  Driver& d = D();
  SoundDriverState& s = d.state;
  // Zero means the client has not registered a status block through RPC 8. Start clears the
  // address, so it must be registered again after a restart of the module.
  if (!s.status_addr) return;
  StatusBlock b{};
  b.driver_status = 0;  // every chunk is consumed before the status goes out: never busy here
  u32 all = 0;
  for (int o = 0; o < kSoundDriverPorts; ++o) {
    u32 n = o < OutPorts() ? static_cast<u32>(s.se_voices[o].size()) : 0;
    // The field is one byte wide, so the count is clamped to 255 instead of wrapping to a small
    // number.
    b.port_voice[o] = static_cast<u8>(std::min<u32>(n, 255));
    all += n;
  }
  b.all_voice = static_cast<u8>(std::min<u32>(all, 255));
  b.core_status.pending_voice_count = 0;
  b.core_status.work_voice_count = static_cast<s32>(all);
  // Voices are numbered through both cores, 24 to each: voice 30 lands in entry [6][1]. Counts
  // above 48 still show in work_voice_count but have no further entry to mark.
  for (u32 v = 0; v < all && v < 48; ++v) b.core_status.voice_state[v % 24][v / 24] = 1;
  bool changed = false;
  for (int i = 0; i < kSoundDriverPorts; ++i) {
    b.in_play_midi[i] = i < s.bgm_in && s.bgm[i].playing ? 1 : 0;
    b.in_play_se[i] = SeInputPlaying(i) ? 1 : 0;
    // The comparison must come before the two updates below. last_play holds what the previous
    // write reported, so the change flag is set for one write and drops on the next if nothing
    // else changes.
    changed |= b.in_play_midi[i] != d.last_play[0][i] || b.in_play_se[i] != d.last_play[1][i];
    d.last_play[0][i] = b.in_play_midi[i];
    d.last_play[1][i] = b.in_play_se[i];
  }
  b.is_change_status = changed ? 1 : 0;
  for (int c = 0; c < 2; ++c) {
    // The registers are held unsigned; the cast gives the same 16 bits their signed reading, so
    // 0xFFFF is reported as -1.
    b.master_volume_l[c] = static_cast<s16>(SpuCoreParam(c, SD_P_MVOLL));
    b.master_volume_r[c] = static_cast<s16>(SpuCoreParam(c, SD_P_MVOLR));
  }
  b.effect_volume_l = s.fx_depth_l;
  b.effect_volume_r = s.fx_depth_r;
  // Core 0's output is what core 1 mixes in.
  b.core_out_volume_l = static_cast<s16>(SpuCoreParam(0, SD_P_MVOLL));
  b.core_out_volume_r = static_cast<s16>(SpuCoreParam(0, SD_P_MVOLR));
  std::memcpy(b.port_volume, s.port_volume, sizeof b.port_volume);
  std::memcpy(ee::Ptr<void>(s.status_addr), &b, sizeof b);
  ++s.status_writes;
}

void Error(const char* what) {
  ++D().state.errors;
  std::printf("mrdrv: %s\n", what);
}

// Starts a one-shot on an output port; beyond the SE polyphony the port's oldest voice goes.
void StartOneShot(int out, const SoundOneShot& v) {
  SoundDriverState& s = D().state;
  u32 total = 0;
  for (int o = 0; o < kSoundDriverPorts; ++o) total += static_cast<u32>(s.se_voices[o].size());
  // The limit covers all ports together, but room is made only on the port being started. With
  // se_poly 2 and both voices on port 2, a start on port 2 replaces the older one, while a start
  // on port 3 is dropped.
  if (total >= s.se_poly) {
    if (s.se_voices[out].empty()) return;
    s.se_voices[out].erase(s.se_voices[out].begin());
  }
  s.se_voices[out].push_back(v);
}

SoundOneShot* FindOneShot(int out, u32 id) {
  for (SoundOneShot& v : D().state.se_voices[out])
    if (v.msg_id == id) return &v;
  return nullptr;
}

// Applies one command packet; false for a packet the driver does not understand.
bool Apply(const CommandPacket& p) {
  SoundDriverState& s = D().state;
  const u8* a = p.param;
  int port = p.port;
  // Tests the size the packet declares, so that a short packet is refused before parameter bytes
  // it never supplied are read.
  auto need = [&](int n) { return p.size >= n; };
  switch (p.code) {
    case snd::kCmdProgramToPort:
      // The port here is a position in the whole output row, BGM and SE alike, unlike the SE
      // commands below that add bgm_out themselves.
      if (!need(2) || port < 0 || port >= OutPorts()) return false;
      s.programs[port] = {true, a[0], a[1]};
      return true;
    case snd::kCmdFxWork:
      if (!need(7)) return false;
      s.fx_type = a[0];
      s.fx_depth_l = static_cast<s16>(ReadLe16(a + 1));
      s.fx_depth_r = static_cast<s16>(ReadLe16(a + 3));
      s.fx_delay = static_cast<s8>(a[5]);
      s.fx_feedback = static_cast<s8>(a[6]);
      return true;
    case snd::kCmdOutputMode:
      if (!need(1) || a[0] > 1) return false;
      s.output_mode = a[0];
      return true;
    case snd::kCmdBgmStart:
      if (port < 0 || port >= s.bgm_in) return false;
      // Without a sequence there is nothing to play.
      s.bgm[port].playing = s.bgm[port].sequence_set;
      return true;
    case snd::kCmdBgmStop:
      if (port < 0 || port >= s.bgm_in) return false;
      s.bgm[port].playing = false;
      return true;
    case snd::kCmdBgmSetSequence:
      if (!need(3) || port < 0 || port >= s.bgm_in) return false;
      s.bgm[port].sequence_set = true;
      s.bgm[port].sequence = a[0];
      s.bgm[port].type = a[1];
      s.bgm[port].block = a[2];
      // A new sequence leaves the port stopped, so a separate start command has to follow.
      s.bgm[port].playing = false;
      return true;
    case snd::kCmdBgmPortVolume:
      if (!need(2) || port < 0 || port >= s.bgm_out) return false;
      s.port_volume[port] = ReadLe16(a);
      return true;
    case snd::kCmdBgmAssign:
      if (!need(1) || port < 0 || port >= s.bgm_in || a[0] >= s.bgm_out) return false;
      s.bgm[port].out_port = static_cast<s8>(a[0]);
      return true;
    case snd::kCmdSeStart:
      if (!need(10) || port < 0 || port >= s.se_out) return false;
      // SE ports count from the first SE output, hence the shift: with bgm_out 2, SE port 1 is
      // output 3. The id in bytes 6-9 is what later stop and volume commands look for.
      StartOneShot(s.bgm_out + port,
                   {ReadBe32(a + 6), a[0], a[1], a[2], a[3], static_cast<s8>(a[4]), a[5], 127});
      return true;
    case snd::kCmdSeStop: {
      if (!need(7) || port < 0 || port >= s.se_out) return false;
      auto& v = s.se_voices[s.bgm_out + port];
      u32 id = ReadBe32(a);
      // Every voice with this id on the port goes, since ids are not checked for duplicates at the
      // start. No match is not an error: the one-shot may already have ended.
      v.erase(std::remove_if(v.begin(), v.end(), [&](const SoundOneShot& o) { return o.msg_id == id; }), v.end());
      return true;
    }
    case snd::kCmdSePortVolume:
      if (!need(2) || port < 0 || port >= s.se_out) return false;
      s.port_volume[s.bgm_out + port] = ReadLe16(a);
      return true;
    case snd::kCmdSeAssign:
      if (!need(1) || port < 0 || port >= s.se_in || a[0] >= s.se_out) return false;
      s.se_out_of_in[port] = static_cast<s8>(a[0]);
      return true;
    case snd::kCmdSeTimeVolume: {
      if (!need(12) || port < 0 || port >= s.se_out) return false;
      // The volume takes its new value at once, with no ramp. An id that is no longer playing is
      // skipped and the packet still counts as understood.
      if (SoundOneShot* v = FindOneShot(s.bgm_out + port, ReadBe32(a))) v->volume = a[8];
      return true;
    }
    case snd::kCmdSeAllOff:
      // This command names the output by its place in the whole row, so nothing is added: with
      // bgm_out 2, SE output 1 is addressed as port 3.
      if (port < s.bgm_out || port >= OutPorts()) return false;
      s.se_voices[port].clear();
      return true;
    case snd::kCmdPortStatus:
      ++s.status_requests;
      return true;
    default:
      return false;
  }
}

void OnBatch(u32 /*addr*/, u32 /*size*/, void*) {
  SoundDriverState& s = D().state;
  if (!s.initialised) return;
  CommandBatch batch;
  // Works on a copy, so the packets stay fixed while they are applied, whatever happens to the IOP
  // buffer.
  std::memcpy(&batch, IopMemory(s.cmd_buffer_addr, sizeof batch), sizeof batch);
  ++s.batches;
  // Has to come before the loop, which indexes the packet array up to validsize.
  if (batch.validsize > 32) {
    Error("command batch with more than 32 packets refused");
    return;
  }
  for (u32 i = 0; i < batch.validsize; ++i) {
    const CommandPacket& p = batch.buffer[i];
    // Each packet is logged, including those refused; understood stays false unless Apply accepts
    // it.
    SoundCommandRecord r{p.code, p.port, p.size, {}, false};
    std::memcpy(r.param, p.param, sizeof r.param);
    if (p.size < 0 || p.size > 24)
      Error("command packet with a bad parameter size ignored");
    else
      r.understood = Apply(p);
    s.commands.push_back(r);
  }
  WriteStatus();
}

// Appends a chunk to a header or sequence part; false when it overruns the announced size.
bool AppendPart(std::vector<u8>& part, u32& expected, bool& started, bool& complete, const ControlBlock& cb,
                const u8* bytes, bool first) {
  if (first) {
    part.clear();
    expected = cb.data_size;
    started = true;
    complete = false;
  } else if (!started || complete) {
    return false;
  }
  // The sum is taken in 64 bits so a huge transfer size cannot wrap past the check. The announced
  // size comes from the first chunk alone; data_size in later chunks is not consulted.
  if (u64{part.size()} + cb.transfer_size > expected) return false;
  part.insert(part.end(), bytes, bytes + cb.transfer_size);
  if (cb.end_flag) {
    // With 100 bytes announced, chunks of 60 and 40 complete the part, while 60 and a final 30 do
    // not. Either way the part is closed, and more data needs a new first chunk.
    complete = part.size() == expected;
    started = false;
    if (!complete) return false;
  }
  return true;
}

void OnControlBlock(u32 /*addr*/, u32 /*size*/, void*) {
  SoundDriverState& s = D().state;
  if (!s.initialised) return;
  ControlBlock cb;
  std::memcpy(&cb, IopMemory(s.control_block_addr, sizeof cb), sizeof cb);
  // The chunk must already be in its buffer when the control block lands, because that arrival is
  // what triggers the read. The size is checked before any byte is touched.
  if (cb.transfer_size > s.chunk_buffer_size) {
    Error("bank chunk larger than the chunk buffer refused");
    WriteStatus();
    return;
  }
  const u8* bytes = IopMemory(s.chunk_buffer_addr, cb.transfer_size);
  // The log keeps its own copy of the bytes, as the next chunk reuses the same buffer.
  s.chunks.push_back({cb.transfer_code, cb.end_flag, cb.transfer_size, cb.data_size, cb.spu_top, cb.block_number,
                      std::vector<u8>(bytes, bytes + cb.transfer_size)});
  SoundBankRecord& b = BankFor(cb.block_number);
  bool ok = true;
  switch (cb.transfer_code) {
    case 1:
    case 2: {
      if (cb.transfer_code == 1) {
        b.body_top = cb.spu_top;
        b.body_size = 0;
        b.body_started = true;
        b.body_complete = false;
      } else if (!b.body_started) {
        ok = false;
        break;
      }
      // body_size doubles as the write offset: after a first chunk of 0x800 bytes, the next goes
      // to body_top + 0x800. It advances only once the copy is done, and SpuMemory gives null for
      // a range past the end of sound memory.
      u8* dst = SpuMemory(b.body_top + b.body_size, cb.transfer_size);
      if (!dst || b.body_top < kSoundDriverSpuBase) {
        ok = false;
        break;
      }
      std::memcpy(dst, bytes, cb.transfer_size);
      b.body_size += cb.transfer_size;
      if (cb.end_flag) {
        b.body_complete = true;
        b.body_started = false;
      }
      break;
    }
    case 3:
    case 4:
      ok = AppendPart(b.header, b.header_expected, b.header_started, b.header_complete, cb, bytes,
                      cb.transfer_code == 3);
      break;
    case 5:
    case 6:
      ok = AppendPart(b.sequence, b.sequence_expected, b.sequence_started, b.sequence_complete, cb, bytes,
                      cb.transfer_code == 5);
      break;
    default:
      ok = false;
      break;
  }
  if (!ok) Error("bank chunk out of order or out of range");
  WriteStatus();  // DriverStatus bit 30 goes back to 0: ready for the next chunk
}

void* OnRpc(u32 fno, void* data, int /*size*/, void*) {
  Driver& d = D();
  SoundDriverState& s = d.state;
  const s32* arg = static_cast<const s32*>(data);
  s32 r = 0;
  s.rpc_calls.push_back(fno);
  switch (fno) {
    case 0: {
      if (d.config.refuse_init) {
        r = -1;
        break;
      }
      for (int i = 1; i < 7; ++i)
        if (arg[i] < 0) r = -1;
      // Each output count is bounded before the two are added, so the sum cannot overflow.
      if (r || arg[1] > kSoundDriverPorts || arg[3] > kSoundDriverPorts || arg[2] > kSoundDriverPorts ||
          arg[4] > kSoundDriverPorts || arg[2] + arg[4] > kSoundDriverPorts) {
        r = -1;
        break;
      }
      s.packet_buffer_size = static_cast<u32>(arg[0]);
      // Later code depends on these bounds: a port below se_out, shifted by bgm_out, stays inside
      // the arrays of kSoundDriverPorts entries. A refused call leaves the earlier counts in
      // place.
      s.bgm_in = static_cast<u16>(arg[1]);
      s.bgm_out = static_cast<u16>(arg[2]);
      s.se_in = static_cast<u16>(arg[3]);
      s.se_out = static_cast<u16>(arg[4]);
      s.bgm_poly = static_cast<u16>(arg[5]);
      s.se_poly = static_cast<u16>(arg[6]);
      ResetPorts();
      s.initialised = true;
      break;
    }
    case 1:
      ResetPorts();
      s.initialised = false;
      break;
    case 3: r = static_cast<s32>(s.cmd_buffer_addr); break;
    case 4: r = static_cast<s32>(s.chunk_buffer_addr); break;
    case 5: r = d.config.report_zero_chunk_size ? 0 : static_cast<s32>(s.chunk_buffer_size); break;
    case 6: r = static_cast<s32>(s.control_block_addr); break;
    case 7: r = s.running ? s.module_id : -1; break;
    case 8: {
      u32 a = static_cast<u32>(arg[0]);
      // The address is widened before the addition so that one near the top of the 32-bit range
      // cannot wrap and pass.
      if (d.config.refuse_status_block || a == 0 || u64{a} + sizeof(StatusBlock) > ee::kAddressLimit) {
        r = -1;
        break;
      }
      s.status_addr = a;
      // Writing at once gives the client a filled block before any batch has been sent.
      WriteStatus();
      break;
    }
    case 9:
      s.banks.clear();
      for (SoundProgramBinding& p : s.programs) p = SoundProgramBinding{};
      break;
    case 10:
      // Restarts with the port counts from the last RPC 0; the banks, effect settings and status
      // address are kept as well.
      ResetPorts();
      s.initialised = true;
      break;
    default:
      r = -1;
      break;
  }
  // The reply buffer is shared by all calls, so it is cleared to keep the words after the result
  // free of old data.
  std::memset(d.rpc_reply, 0, sizeof d.rpc_reply);
  d.rpc_reply[0] = r;
  return d.rpc_reply;
}

// Returns the driver's IOP buffers.
void FreeBuffers(SoundDriverState& s) {
  IopFree(s.cmd_buffer_addr);
  IopFree(s.chunk_buffer_addr);
  IopFree(s.control_block_addr);
  s.cmd_buffer_addr = s.chunk_buffer_addr = s.control_block_addr = 0;
}

int Start(int module_id, int, const char*) {
  Driver& d = D();
  d.state = SoundDriverState{};
  SoundDriverState& s = d.state;
  s.module_id = module_id;
  s.cmd_buffer_addr = IopAlloc(sizeof(snd::CommandBatch), 64);
  s.chunk_buffer_size = d.config.chunk_buffer_size;
  s.chunk_buffer_addr = IopAlloc(s.chunk_buffer_size, 64);
  s.control_block_addr = IopAlloc(sizeof(ControlBlock), 64);
  // The watches are set only after this succeeds, so a failed start has just the buffers to give
  // back.
  if (!s.cmd_buffer_addr || !s.chunk_buffer_addr || !s.control_block_addr ||
      !RegisterRpcServer(kSoundDriverServerId, OnRpc, d.rpc_buffer, sizeof d.rpc_buffer, &d)) {
    FreeBuffers(s);
    return 1;
  }
  WatchDma(s.cmd_buffer_addr, sizeof(snd::CommandBatch), OnBatch, &d);
  WatchDma(s.control_block_addr, sizeof(ControlBlock), OnControlBlock, &d);
  s.running = true;
  return 0;
}

int Stop(int, int, const char*) {
  Driver& d = D();
  RemoveRpcServer(kSoundDriverServerId);
  // The pointer is the one both watches were registered with. They are removed before the buffers
  // they cover are freed.
  UnwatchDma(&d);
  FreeBuffers(d.state);
  d.state.running = false;
  d.state.initialised = false;
  return 0;
}

const ServiceModule kModule{kSoundDriverModuleName, Start, Stop};

}  // namespace

const SoundBankRecord* SoundDriverState::Bank(u32 block) const {
  for (const SoundBankRecord& b : banks)
    if (b.block == block) return &b;
  return nullptr;
}

const ServiceModule& SoundDriverModule() { return kModule; }
// The chunk buffer size takes effect at the next Start; the refusal and zero-size switches are
// read on each RPC call.
void SetSoundDriverConfig(const SoundDriverConfig& config) { D().config = config; }
const SoundDriverState& SoundDriver() { return D().state; }

// Nothing is synthesised, so a sequence never runs out by itself; this call reports its end. The
// sequence stays set, and a start command can play it again.
void SoundDriverEndSequence(u16 bgm_in) {
  SoundDriverState& s = D().state;
  if (bgm_in >= s.bgm_in) return;
  s.bgm[bgm_in].playing = false;
  WriteStatus();
}

// out_port is the place in the whole output row, BGM ports included, not the SE port number used
// in the start command.
void SoundDriverEndOneShot(u16 out_port, u32 msg_id) {
  SoundDriverState& s = D().state;
  if (out_port >= kSoundDriverPorts) return;
  auto& v = s.se_voices[out_port];
  v.erase(std::remove_if(v.begin(), v.end(), [&](const SoundOneShot& o) { return o.msg_id == msg_id; }), v.end());
  WriteStatus();
}

}  // namespace iop
