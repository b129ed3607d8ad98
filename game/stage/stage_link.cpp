// The stage links of the service accessor functions: the running stage control and the registry
// under it, reached from anywhere. Without a GameSystem or a stage control each answers its
// neutral value and touches nothing.
#include "game/game_access.h"
#include "game/objects/player.h"
#include "game/stage/stage_chara.h"
#include "game/stage/stage_cntl.h"

namespace {
// The lookup runs afresh on every call, so no pointer is kept here that could outlive the stage
// control. A null GameSystem and a null control both come out as null, the one case the accessors
// below test.
StageCntl* Cntl() { return gameSystem ? gameSystem->GetStageCntl() : nullptr; }
}  // namespace

int SetStageCntrlToGameSys(StageCntl* cntl) {
  if (!gameSystem) return 0;
  gameSystem->SetStageCntl(cntl);
  return 1;
}

// Takes the control that is leaving, not just a request to clear. The 1 says that a GameSystem was
// there to be told, not that the registration changed.
int ResetStageCntrlToGameSys(StageCntl* cntl) {
  if (!gameSystem) return 0;
  gameSystem->ResetStageCntl(cntl);
  return 1;
}

StageCntl* GetStageCntlRoot() { return Cntl(); }

// Having no control counts as not ready, so the stage task can poll this from its start-up without
// checking for one first.
int CheckStageCntlReady() { return Cntl() && !Cntl()->CheckStatus(STAGE_CNTL_NOT_READY) ? 1 : 0; }

u32 GetStageCntlStatus() { return Cntl() ? Cntl()->GetStatus() : 0; }
u32 CheckStageCntlStatus(u32 mask) { return Cntl() ? Cntl()->CheckStatus(mask) : 0; }
void SetStageCntlStatus(u32 bits) { if (Cntl()) Cntl()->SetStatus(bits); }
void ResetStageCntlStatus(u32 bits) { if (Cntl()) Cntl()->ResetStatus(bits); }
u32 GetStageCntlAttr() { return Cntl() ? Cntl()->GetAttr() : 0; }
void SetStageCntlAttr(u32 attr) { if (Cntl()) Cntl()->SetAttr(attr); }

KdPoint* GetStageCntlPos() { return Cntl() ? Cntl()->GetPos() : nullptr; }
void SetStageCntlPos(const KdPoint* p) { if (Cntl() && p) Cntl()->SetPos(p); }
KdPoint* GetStageCntlOwnPos() { return Cntl() ? Cntl()->GetOwnPos() : nullptr; }
KdRotation* GetStageCntlOwnRot() { return Cntl() ? Cntl()->GetOwnRot() : nullptr; }

int SetStageCntlOwnPos(const KdPoint* p) {
  if (!Cntl() || !p) return 0;
  Cntl()->SetOwnPos(p);
  return 1;
}

int SetStageCntlOwnRot(const KdRotation* r) {
  if (!Cntl() || !r) return 0;
  Cntl()->SetOwnRot(r);
  return 1;
}

VdCamera* GetStageCntlCamera() { return Cntl() ? Cntl()->GetVdCamera() : nullptr; }
VdScreen* GetStageCntlScreen() { return Cntl() ? Cntl()->GetVdScreen() : nullptr; }
VdLight* GetStageCntlParalleLight() { return Cntl() ? Cntl()->GetParallelLight() : nullptr; }
VdLight* GetStageCntlAmbientLight() { return Cntl() ? Cntl()->GetAmbientLight() : nullptr; }

// Null arguments are skipped, so a caller asks only for what it needs. On 0 none of the outputs is
// written; test the result before reading them.
int GetStageCntlCameraInfo(KdPoint** pos, KdPoint** target, KdRotation** rot, f32** cos_y, f32** sin_y) {
  StageCntl* c = Cntl();
  if (!c) return 0;
  if (pos) *pos = c->GetCameraPos();
  if (target) *target = c->GetCameraTarget();
  if (rot) *rot = c->GetCameraRot();
  if (cos_y) *cos_y = c->GetCameraCos();
  if (sin_y) *sin_y = c->GetCameraSin();
  return 1;
}

// A 1 means that the message was handed over, not that the control acted on it.
int SendMessageToStageCntl(u32 msg, const u32* params) {
  if (!Cntl()) return 0;
  Cntl()->SendMsg(msg, params);
  return 1;
}

CStageChara* GetStageCharaBase() { return Cntl() ? Cntl()->GetStageChara() : nullptr; }

int SetPlayerToStage(CPlayer* player) {
  CStageChara* chara = GetStageCharaBase();
  if (!chara) return 0;
  chara->SetPlayer(player);
  return 1;
}

namespace {
SPlayerConfig* PlayerConfigBlock() {
  return gameSystem ? static_cast<SPlayerConfig*>(gameSystem->GetPlayerConfigBlock()) : nullptr;
}
}  // namespace

// A debug stage ignores the carried-over block. Otherwise the block is loaded only while its valid
// flag is set; gameSystem needs no test here, since a non-null control implies it.
void ApplyPlayerConfig() {
  StageCntl* cntl = Cntl();
  if (!cntl || cntl->GetMode() == STAGE_MODE_DEBUG) return;
  SPlayerConfig* config = PlayerConfigBlock();
  CPlayer* player = GetStagePlayer();
  if (!config || !player || !gameSystem->CheckPlayerConfigValid()) return;
  player->LoadPlayerConfig(config);
}

// The flag is raised after the block is written, so ApplyPlayerConfig accepts only a block that
// has been filled.
void SavePlayerConfig() {
  SPlayerConfig* config = PlayerConfigBlock();
  CPlayer* player = GetStagePlayer();
  // Nothing to save from: the block keeps what it holds.
  if (!config || !player) return;
  player->SavePlayerConfig(config);
  gameSystem->SetPlayerConfigValid(1);
}

// Only the flag drops and the block keeps its bytes; ApplyPlayerConfig refuses them until the next
// save.
void ClearPlayerConfig() {
  if (gameSystem) gameSystem->SetPlayerConfigValid(0);
}
