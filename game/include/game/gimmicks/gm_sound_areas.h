// Sound areas: a looping sound effect while the player is inside an approach shape (PutSE) or a
// box from the parameters (PutSECreateArea), and a streamed music file on stream track 1 while the
// player is inside a box (PutAdxCreateArea).
#pragma once
#include "game/collision/col_data.h"
#include "game/gimmicks/gm_object_base.h"
#include "kaldo/kd_collision.h"

// Milliseconds of the loop sounds' fade in and out.
inline constexpr u32 GM_SE_AREA_FADE_MS = 600;
// The stream track of the music areas, the frames a change of inside or outside must last, and
// the fade-out frames.
inline constexpr s8 GM_ADX_AREA_TRACK = 1;
inline constexpr s32 GM_ADX_AREA_HOLD_FRAMES = 10;
inline constexpr int GM_ADX_AREA_FADE_FRAMES = 180;
inline constexpr u32 GM_ADX_NAME_SIZE = 128;
inline constexpr u32 GM_ADX_NAME_NUM = 2;
extern const char GM_AdxAreaNames[GM_ADX_NAME_NUM][GM_ADX_NAME_SIZE];

// The sound number (p8), the volume (low 8 bits of p9, kept as the base's loop volume) and the
// inside flag, with the looping request and its fade-out stop.
class GmSoundArea : public GM_ObjectBase {
 public:
  GmSoundArea(TlTask* parent, MapArrange* arrange, MapElement* element);
  s32 GetSe() const { return _se; }
  s32 GetInside() const { return _inside; }

 protected:
  // Starts the loop at volume 0 and ramps it up to the volume, unless it plays or the volume is 0.
  void LoopRequest();
  // Fades a playing loop out under this object; no longer playing.
  void LoopStop();

  s32 _se = 0;
  s32 _inside = 0;
};

class PutSE : public GmSoundArea {
 public:
  PutSE(TlTask* parent, MapArrange* arrange, MapElement* element);
  void Main() override;
  void MainOut() override { _inside = 0; }
  void Draw() override {}
  int CallApproach(SCollisionData*) override {
    _inside = 1;
    return 1;
  }
};

// A box in world space from p10 to p15 (corner, then the x, y and z edges) as an approach area.
class GmBoxArea : public GmSoundArea {
 public:
  GmBoxArea(TlTask* parent, MapArrange* arrange, MapElement* element);
  ~GmBoxArea() override;
  void Draw() override {}
  const KdCollisionParahexa& GetBox() const { return _box; }
  ColLinkData* GetBoxLink() const { return _boxLink; }

 protected:
  KdCollisionParahexa _box{};
  ColDataFormat _format{};
  ColData* _boxData = nullptr;
  ColLinkData* _boxLink = nullptr;
};

class PutSECreateArea : public GmBoxArea {
 public:
  PutSECreateArea(TlTask* parent, MapArrange* arrange, MapElement* element);
  void Main() override;
};

class PutAdxCreateArea : public GmBoxArea {
 public:
  PutAdxCreateArea(TlTask* parent, MapArrange* arrange, MapElement* element);
  void Main() override;
  int CallApproach(SCollisionData*) override {
    _inside = 1;
    return 0;
  }
  s32 GetPlaying() const { return _playing; }
  s32 GetCounter() const { return _counter; }

 private:
  void StreamRequest();
  void StreamStop();

  s32 _playing = 0;
  s32 _killed = 0;
  s32 _counter = 0;
  s32 _lastInside = 0;
};

// Creates a PutSE on the first call of the program's run only.
void MG_PutSE(TlTask* parent, MapArrange* arrange, MapElement* element);
PutSECreateArea* MG_PutSECreateArea(TlTask* parent, MapArrange* arrange, MapElement* element);
PutAdxCreateArea* MG_PutAdxCreateArea(TlTask* parent, MapArrange* arrange, MapElement* element);
