// The stream player: one ADX handle of the middleware over a work area taken from the game heap.
#include <algorithm>

#include "game/frontend/vd_player.h"
#include "game/game_system.h"
#include "kaldo/kd_error.h"

namespace {
// Work of one handle: a fixed part per channel and the stream buffer, whole sectors.
constexpr int kWorkPerChannel = 16576;
constexpr int kWorkFixed = 36 + 64;
constexpr int kBufferBytesPerSecondChannel = 25000;
constexpr int kBufferDivisor = 44;
constexpr int kSector = 2048;
}  // namespace

u32 VdAdxPlayer::WorkSize(int channels, int factor, int rate) {
  s64 w = static_cast<s64>(rate / 1000) * channels * kBufferBytesPerSecondChannel / kBufferDivisor * (factor + 1);
  w = (w + kSector) / kSector * kSector;
  return static_cast<u32>(channels * kWorkPerChannel + w + kWorkFixed);
}

VdAdxPlayer::~VdAdxPlayer() { _Destroy(); }

void VdAdxPlayer::_Destroy() {
  if (_handle) {
    if (*_handle) ADXT_Destroy(_handle->get());
    delete _handle;
    _handle = nullptr;
  }
  if (_work && _work_owned) FreeHeap(&_work);
  _work = nullptr;
  _work_size = 0;
  _work_owned = 0;
}

int VdAdxPlayer::createHandle(int channels, int factor, int rate) {
  _Destroy();
  const u32 size = WorkSize(channels, factor, rate);
  void* work = nullptr;
  if (channels <= 0 || factor < 0 || rate <= 0 || GetHeap(&work, size, 0) != HEAP_RESULT_DONE) return 0;
  ADXT adxt = ADXT_Create(channels, work, static_cast<int>(size));
  // The middleware refuses a handle when all of its handles are taken: no player then.
  if (!adxt) {
    FreeHeap(&work);
    return 0;
  }
  _work = work;
  _work_size = size;
  _work_owned = 1;
  _channels = channels;
  _factor = factor;
  _rate = rate;
  _handle = new ee::Ptr32<AdxtPlayer>(adxt);
  return 1;
}

int VdAdxPlayer::playStartFname(const char* name) {
  if (!GetHandle()) {
    KdErrorPrint("adx handle is not create\n");
    return 0;
  }
  ADXT_StartFname(GetHandle(), name);
  return 1;
}

void VdAdxPlayer::setOutVolume(int volume) {
  if (!GetHandle()) return;
  ADXT_SetOutVol(GetHandle(), std::clamp(volume, VD_ADX_VOLUME_MIN, VD_ADX_VOLUME_MAX));
}

void VdAdxPlayer::playStop() {
  if (GetHandle()) ADXT_Stop(GetHandle());
}

int VdAdxPlayer::getStatus() {
  if (!GetHandle()) return ADXT_STAT_STOP;
  _status = ADXT_GetStat(GetHandle());
  return _status;
}

bool VdAdxPlayer::decode() {
  if (!GetHandle()) return true;
  const int status = getStatus();
  return status == ADXT_STAT_STOP || status == ADXT_STAT_PLAYEND;
}

int VdAdxPlayer::getErrorCode() {
  if (!GetHandle()) return ADXT_ERR_OK;
  _error = ADXT_GetErrCode(GetHandle());
  return _error;
}
