// Sound ports: BGM ports play MIDI sequences, SE ports one-shot effects. Every operation becomes
// one command packet in the queue; a full queue is reported and leaves the port unchanged.
#include <cstdio>

#include "kaldo/kd_sound_port.h"

namespace {

// Turns port calls into command packets for the sound driver. The free functions look up a port
// object by input number in one shared table, BGM ports first and SE ports after them, and pass
// the call on to it. The port methods pack their arguments into bytes and queue them, changing
// their own state only once the queue has accepted the packet. That state therefore records what
// was requested, not what the driver has done. _KdSoundCreatePorts has to fill the table before
// the lookups are of use.
KdSoundInformation& Core() { return _KdSoundGetSystemWork()->Core; }

// The cast relies on _KdSoundCreatePorts putting only BGM ports in the slots below
// max_port_in_BGM.
KdSoundBgmPort* BgmPort(u16 input) {
  if (input >= Core().max_port_in_BGM) return nullptr;
  return static_cast<KdSoundBgmPort*>(Core().port[input]);
}

KdSoundSePort* SePort(u16 input) {
  if (input >= Core().max_port_in_SE) return nullptr;
  // With 4 BGM inputs, SE input 2 is slot 6. The sum is made in 32 bits so it cannot wrap before
  // the table bound is checked.
  u32 slot = u32{Core().max_port_in_BGM} + input;
  if (slot >= KD_SOUND_MAX_PORTS) return nullptr;
  return static_cast<KdSoundSePort*>(Core().port[slot]);
}

// Volume command and port number of each kind: BGM and SE outputs.
struct VolumeRow {
  u32 code;
};
// SetPortVolume indexes this by kind, so the BGM row must stay first.
constexpr VolumeRow kVolume[] = {{KD_SOUND_CMD_BGM_PORT_VOLUME}, {KD_SOUND_CMD_SE_PORT_VOLUME}};

}  // namespace

// Writes the most significant byte first, so 0x01020304 becomes 1, 2, 3, 4. Volumes go the other
// way round, low byte first.
void KdSoundMakeMessageID(u32 id, u8* out) {
  out[0] = static_cast<u8>(id >> 24);
  out[1] = static_cast<u8>(id >> 16);
  out[2] = static_cast<u8>(id >> 8);
  out[3] = static_cast<u8>(id);
}

// A new port targets output 0 at full volume. Nothing is queued here, so these are only the local
// starting values.
KdSoundPort::KdSoundPort(KD_SOUND_PORT_KIND kind, u16 in_port)
    : _kdsd_index{kind, in_port, 0}, _kdsd_status(0), _kdsd_sq_num(0), _kdsd_volume(KD_SOUND_PORT_VOLUME_MAX) {
  SetTag(0x4B53504Fu);  // 'KSPO'
}

KdSoundPort::~KdSoundPort() = default;

KD_SOUND_ERROR KdSoundPort::Queue(u32 code, u16 port, const u8* bytes, u8 count) const {
  return _KdSoundQueueCommand(code, port, bytes, count);
}

KD_SOUND_ERROR KdSoundPort::SetPortVolume(u16 volume) {
  // A volume above the maximum is lowered rather than refused, and the lowered value is what gets
  // sent and remembered.
  if (volume > KD_SOUND_PORT_VOLUME_MAX) volume = KD_SOUND_PORT_VOLUME_MAX;
  u8 p[2] = {static_cast<u8>(volume), static_cast<u8>(volume >> 8)};
  u32 code = kVolume[_kdsd_index.kind == KD_SOUND_PORT_KIND_BGM ? 0 : 1].code;
  KD_SOUND_ERROR e = Queue(code, _kdsd_index.out_port, p, 2);
  if (e == KD_SOUND_SUCCESS) _kdsd_volume = volume;
  return e;
}

KdSoundBgmPort::KdSoundBgmPort(u16 in_port) : KdSoundPort(KD_SOUND_PORT_KIND_BGM, in_port) {}

KD_SOUND_ERROR KdSoundBgmPort::AssignOutPort(u16 port) {
  u8 p = static_cast<u8>(port);
  // Addressed by input port, since this command sets where that input goes. The stored out_port is
  // what SetPortVolume addresses afterwards.
  KD_SOUND_ERROR e = Queue(KD_SOUND_CMD_BGM_ASSIGN, _kdsd_index.in_port, &p, 1);
  if (e == KD_SOUND_SUCCESS) _kdsd_index.out_port = port;
  return e;
}

KD_SOUND_ERROR KdSoundBgmPort::SetSequenceNumber(u8 sq_num, u8 type, u8 block) {
  u8 p[3] = {sq_num, type, block};
  KD_SOUND_ERROR e = Queue(KD_SOUND_CMD_BGM_SET_SEQUENCE, _kdsd_index.in_port, p, 3);
  if (e != KD_SOUND_SUCCESS) return e;
  // Type 0 records the block as the MIDI one; any other type records it as the song one.
  if (type == 0)
    _kdsd_midi_num = block;
  else
    _kdsd_song_num = block;
  _kdsd_status |= KD_SOUND_PORT_SEQUENCE_SET;
  _kdsd_sq_num = sq_num;
  return e;
}

// The loop argument has no effect: the packet is the same for every value. The playing bit is set
// when the command is queued, not when sound starts.
KD_SOUND_ERROR KdSoundBgmPort::StartSequence(u32 /*loop*/) {
  u8 p = 0;  // one parameter byte, 0
  KD_SOUND_ERROR e = Queue(KD_SOUND_CMD_BGM_START, _kdsd_index.in_port, &p, 1);
  if (e == KD_SOUND_SUCCESS) _kdsd_status |= KD_SOUND_PORT_PLAYING;
  return e;
}

KD_SOUND_ERROR KdSoundBgmPort::StopSequence() {
  u8 p = 0;
  KD_SOUND_ERROR e = Queue(KD_SOUND_CMD_BGM_STOP, _kdsd_index.in_port, &p, 1);
  // Clears only the playing bit; the sequence-set bit and the stored sequence number stay.
  if (e == KD_SOUND_SUCCESS) _kdsd_status &= ~KD_SOUND_PORT_PLAYING;
  return e;
}

KdSoundSePort::KdSoundSePort(u16 in_port) : KdSoundPort(KD_SOUND_PORT_KIND_SE, in_port) {
  // The one-shot methods test this bit first and answer KD_SOUND_ERR_DIFFERENT_PORT without it.
  _kdsd_status |= KD_SOUND_PORT_SE;
}

KD_SOUND_ERROR KdSoundSePort::AssignOutPort(u16 port) {
  u8 p = static_cast<u8>(port);
  KD_SOUND_ERROR e = Queue(KD_SOUND_CMD_SE_ASSIGN, _kdsd_index.in_port, &p, 1);
  if (e == KD_SOUND_SUCCESS) _kdsd_index.out_port = port;
  return e;
}

// Queues the effect with a fresh message id in bytes 6 to 9. The caller must keep req, because the
// stop and volume calls identify the sound by the msgId written into it.
KD_SOUND_ERROR KdSoundSePort::StartOneShotSE(KdSoundSERequestBuffer* req) {
  if (!(_kdsd_status & KD_SOUND_PORT_SE)) return KD_SOUND_ERR_DIFFERENT_PORT;
  if (!req) return KD_SOUND_ERR_POINTER_NULL;
  const KdSoundSeMessage& m = req->msg;
  u8 p[10] = {m.bank, m.prog, m.note, m.velocity, static_cast<u8>(m.panpot), m.loop};
  KdSoundMakeMessageID(_kdsd_OneShotSEHandle, p + 6);
  KD_SOUND_ERROR e = Queue(KD_SOUND_CMD_SE_START, _kdsd_index.out_port, p, 10);
  if (e != KD_SOUND_SUCCESS) return e;
  // The id is handed over and the counter advanced only after success, so a full queue uses up no
  // id and leaves req untouched.
  req->msgId = _kdsd_OneShotSEHandle;
  // Ids start again from 0 at the limit, so an old request can come to share its id with a newer
  // sound.
  if (++_kdsd_OneShotSEHandle >= KD_SOUND_MESSAGE_ID_LIMIT) _kdsd_OneShotSEHandle = 0;
  return e;
}

KD_SOUND_ERROR KdSoundSePort::StopOneShotSE(KdSoundSERequestBuffer* req) {
  if (!(_kdsd_status & KD_SOUND_PORT_SE)) return KD_SOUND_ERR_DIFFERENT_PORT;
  if (!req) return KD_SOUND_ERR_POINTER_NULL;
  // Bytes 0 to 3 are the id; bank, prog and note are read from req as it stands now, so they
  // should still be those it was started with.
  u8 p[7];
  KdSoundMakeMessageID(req->msgId, p);
  p[4] = req->msg.bank;
  p[5] = req->msg.prog;
  p[6] = req->msg.note;
  return Queue(KD_SOUND_CMD_SE_STOP, _kdsd_index.out_port, p, 7);
}

KD_SOUND_ERROR KdSoundSePort::SetOneShotTimeVolume(KdSoundSERequestBuffer* req, u32 takemsec, u8 setvol) {
  if (!(_kdsd_status & KD_SOUND_PORT_SE)) return KD_SOUND_ERR_DIFFERENT_PORT;
  if (!req) return KD_SOUND_ERR_POINTER_NULL;
  u8 p[12];
  KdSoundMakeMessageID(req->msgId, p);
  // The time uses the same byte order as the id: 1000 ms is 0x3E8 and is sent as 0, 0, 3, 0xE8.
  KdSoundMakeMessageID(takemsec, p + 4);
  p[8] = setvol;
  p[9] = req->msg.bank;
  p[10] = req->msg.prog;
  p[11] = req->msg.note;
  return Queue(KD_SOUND_CMD_SE_TIME_VOLUME, _kdsd_index.out_port, p, 12);
}

KD_SOUND_ERROR KdSoundSePort::AllSoundOff() {
  if (!(_kdsd_status & KD_SOUND_PORT_SE)) return KD_SOUND_ERR_DIFFERENT_PORT;
  u8 p = 0;
  // This command counts SE outputs after the BGM ones, while the other SE port commands send
  // out_port unshifted.
  return Queue(KD_SOUND_CMD_SE_ALL_OFF, static_cast<u16>(Core().max_port_out_BGM + _kdsd_index.out_port), &p, 1);
}

KD_SOUND_ERROR KdSoundBgmAssignOutputPort(u16 input, u16 output) {
  KdSoundBgmPort* p = BgmPort(input);
  // The output range is checked here only; AssignOutPort itself takes any number.
  if (!p || output >= Core().max_port_out_BGM) return KD_SOUND_ERR_ILLEGAL_PORT;
  return p->AssignOutPort(output);
}

KD_SOUND_ERROR KdSoundBgmSetSequence(u16 input, int sq_num, u8 type, u8 block) {
  KdSoundBgmPort* p = BgmPort(input);
  if (!p) return KD_SOUND_ERR_ILLEGAL_PORT;
  return p->SetSequenceNumber(static_cast<u8>(sq_num), type, block);
}

KD_SOUND_ERROR KdSoundBgmPlay(u16 input, int loop) {
  KdSoundBgmPort* p = BgmPort(input);
  if (!p) return KD_SOUND_ERR_ILLEGAL_PORT;
  return p->StartSequence(static_cast<u32>(loop));
}

KD_SOUND_ERROR KdSoundBgmStop(u16 input) {
  KdSoundBgmPort* p = BgmPort(input);
  if (!p) return KD_SOUND_ERR_ILLEGAL_PORT;
  return p->StopSequence();
}

KD_SOUND_ERROR KdSoundBgmPortVolumeSet(u16 input, u16 volume) {
  KdSoundBgmPort* p = BgmPort(input);
  if (!p) return KD_SOUND_ERR_ILLEGAL_PORT;
  return p->SetPortVolume(volume);
}

// Output counts from 0 within the SE outputs, without the BGM offset.
KD_SOUND_ERROR KdSoundSeAssignOutputPort(u16 input, u16 output) {
  KdSoundSePort* p = SePort(input);
  if (!p || output >= Core().max_port_out_SE) return KD_SOUND_ERR_ILLEGAL_PORT;
  return p->AssignOutPort(output);
}

KD_SOUND_ERROR KdSoundSePlayOneShot(u16 input, KdSoundSERequestBuffer* req) {
  KdSoundSePort* p = SePort(input);
  if (!p) return KD_SOUND_ERR_ILLEGAL_PORT;
  return p->StartOneShotSE(req);
}

KD_SOUND_ERROR KdSoundOneShotSEStop(u16 input, KdSoundSERequestBuffer* req) {
  KdSoundSePort* p = SePort(input);
  if (!p) return KD_SOUND_ERR_ILLEGAL_PORT;
  return p->StopOneShotSE(req);
}

KD_SOUND_ERROR KdSoundOneShotSESetTimeVolume(u16 input, KdSoundSERequestBuffer* req, u32 takemsec, u8 setvol) {
  KdSoundSePort* p = SePort(input);
  if (!p) return KD_SOUND_ERR_ILLEGAL_PORT;
  return p->SetOneShotTimeVolume(req, takemsec, setvol);
}

KD_SOUND_ERROR KdSoundSEPortAllSoundOff(u16 input) {
  KdSoundSePort* p = SePort(input);
  if (!p) return KD_SOUND_ERR_ILLEGAL_PORT;
  return p->AllSoundOff();
}

KD_SOUND_ERROR KdSoundSePortVolumeSet(u16 input, u16 volume) {
  KdSoundSePort* p = SePort(input);
  if (!p) return KD_SOUND_ERR_ILLEGAL_PORT;
  return p->SetPortVolume(volume);
}

// Gives the last volume the queue accepted, without asking the driver. An illegal port also gives
// 0, the same as a silent one.
u16 KdSoundSePortVolumeGet(u16 input) {
  KdSoundSePort* p = SePort(input);
  return p ? p->_kdsd_volume : 0;
}

u8 KdSoundGetCurrentSeVoice(u16 out_port) {
  if (out_port >= Core().max_port_out_SE) return 0;
  // The driver's voice counts use the combined numbering, BGM outputs first, and the index is
  // checked against that array's own limit.
  u32 i = u32{Core().max_port_out_BGM} + out_port;
  if (i >= KD_SOUND_DRIVER_PORTS) return 0;
  return _KdSoundGetSystemWork()->ReceiveBlock.PortVoice[i];
}

// The result tells only whether the request was queued; no status comes back through this call.
KD_SOUND_ERROR KdSoundGetPortStatus() {
  u8 p = 0;  // one parameter byte
  return _KdSoundQueueCommand(KD_SOUND_CMD_PORT_STATUS, 0, &p, 1);
}

// On false, the ports made so far stay in the table for _KdSoundDestroyPorts to delete.
bool _KdSoundCreatePorts() {
  KdSoundInformation& c = Core();
  for (u16 i = 0; i < c.max_port_in_BGM; ++i)
    if (!(c.port[i] = new KdSoundBgmPort(i))) return false;
  for (u16 i = 0; i < c.max_port_in_SE; ++i)
    if (!(c.port[c.max_port_in_BGM + i] = new KdSoundSePort(i))) return false;
  return true;
}

void _KdSoundDestroyPorts() {
  KdSoundInformation& c = Core();
  // Walks the whole table rather than the configured counts, which also covers a partly created
  // set. Deleting null does nothing, and clearing each slot makes a second call harmless.
  for (KdSoundPort*& p : c.port) {
    delete p;
    p = nullptr;
  }
}
