// The movie player: one Sofdec handle of the middleware over a work area taken from the game heap,
// handing each new picture to a transfer function.
#include <algorithm>

#include "game/frontend/vd_player.h"
#include "game/game_system.h"
#include "gs/gs.h"
#include "gs/gs_regs.h"
#include "kaldo/kd_error.h"

namespace {
// Words of the creation block the caller does not choose.
constexpr u32 kCreateType = 1;
constexpr u32 kCreateAudio = 1;
constexpr u32 kCreateOptions = 17;
// The middleware's error message when the work area cannot be had.
char kNoWorkMessage[] = "sfd work area is not allocated";

bool Ends(int status) {
  return status == MWSFD_STAT_STOP || status == MWSFD_STAT_PLAYEND || status == MWSFD_STAT_ERROR;
}
}  // namespace

VdSfdPlayer::~VdSfdPlayer() { destroyHandle(); }

void VdSfdPlayer::destroyHandle() {
  if (_handle) {
    if (mwSfdGetStat(_handle) != MWSFD_STAT_STOP) mwSfdStop(_handle);
    mwSfdDestroy(_handle);
    _handle = nullptr;
  }
  if (_work && _work_owned) FreeHeap(&_work);
  _work = nullptr;
  _work_size = 0;
  _work_owned = 0;
}

int VdSfdPlayer::createHandle(int first, int width, int height, int fourth) {
  destroyHandle();
  if (width <= 0 || height <= 0) return 0;
  MwsfdCrePrm prm{kCreateType, static_cast<u32>(first), static_cast<u32>(width), static_cast<u32>(height),
                  static_cast<u32>(fourth), kCreateAudio, nullptr, 0, kCreateOptions, {0, 0, 0}};
  const int size = mwPlyCalcWorkCprmSfd(&prm);
  void* work = nullptr;
  if (size <= 0 || GetHeap(&work, static_cast<u32>(size), 0) != HEAP_RESULT_DONE) {
    VdSfdPlayerErrorFunction(nullptr, kNoWorkMessage);
    return 0;
  }
  prm.work = work;
  prm.work_size = static_cast<u32>(size);
  MWPLY handle = mwPlyCreateSofdec(&prm, &prm.work);
  // The middleware refuses a handle when all of its handles are taken: no player then.
  if (!handle) {
    FreeHeap(&work);
    return 0;
  }
  _work = work;
  _work_size = static_cast<u32>(size);
  _work_owned = 1;
  _first = first;
  _width = width;
  _height = height;
  _fourth = fourth;
  _handle = handle;
  return 1;
}

int VdSfdPlayer::playStartFname(const char* name) {
  if (!_handle) {
    KdErrorPrint("sfd_handle is not create\n");
    return 0;
  }
  mwSfdStartFname(_handle, name);
  return 1;
}

bool VdSfdPlayer::decode() {
  if (_handle && (gs::ReadCsr() & gs::CSR_FIELD) == 0) {
    MwsfdFrmObj frame{};
    mwPlyGetCurFrm(_handle, &frame);
    if (frame.picture) {
      if (_trans) _trans(frame.picture.get(), frame.width, frame.height, _trans_arg);
      _frame = frame;
      mwPlyRelCurFrm(_handle, &frame);
    }
  }
  return Ends(getStatus());
}

int VdSfdPlayer::getStatus() {
  if (!_handle) return MWSFD_STAT_STOP;
  _status = static_cast<u8>(mwSfdGetStat(_handle) & 0xFF);
  return _status;
}

void VdSfdPlayer::setOutVolume(int volume) {
  if (!_handle) return;
  _volume = _set_volume = std::clamp(volume, VD_ADX_VOLUME_MIN, VD_ADX_VOLUME_MAX);
  mwSfdSetOutVol(_handle, _volume);
}

int VdSfdPlayer::getOutVolume() { return _handle ? mwSfdGetOutVol(_handle) : _volume; }

void VdSfdPlayer::setSoundChannel(u8 channel) {
  if (_handle) mwPlySetAudioCh(_handle, channel);
}
