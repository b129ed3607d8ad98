// The game's effect groups: the one effect kernel with its controllers and texture links, the
// per-frame step and draw, and the accessor functions game code reaches them through.
#include <new>

#include "game/effect_cont.h"
#include "game/game_access.h"
#include "game/game_system.h"
#include "tl/tl_effect_system.h"
#include "tl/tl_effect_texture.h"
#include "tl/tl_momentum.h"

namespace {
constexpr int kEffectNodes = 128;
constexpr int kSmallEffectNodes = 256;
}  // namespace

int GameSystem::InitEffectSystem(u16 groups) {
  // Anything left of an earlier set-up refuses a new one; ExitEffectSystem has to run in between.
  if (_effect_groups || _effect_cont || _effect_tex_link || _effect_system) return 0;
  _effect_system = new TlEffectSystem(GetLargeHeapPtr(), kEffectNodes, kSmallEffectNodes);
  TlMF_SystemMomentumSetAll(_effect_system);
  AddNewMomentum();
  void* conts = nullptr;
  void* links = nullptr;
  // Each array holds one pointer per group.
  const u32 bytes = u32{groups} * static_cast<u32>(sizeof(void*));
  GetHeap(&conts, bytes, 0, 0);
  GetHeap(&links, bytes, 0, 0);
  // It is both arrays or nothing. On failure the kernel is deleted and its pointer cleared, so the
  // test at the top lets a later call try again.
  if (!conts || !links) {
    if (conts) FreeHeap(&conts);
    if (links) FreeHeap(&links);
    delete _effect_system;
    _effect_system = nullptr;
    return 0;
  }
  _effect_cont = static_cast<EffectCont**>(conts);
  _effect_tex_link = static_cast<TlEffectTextureFatLink**>(links);
  for (u16 i = 0; i < groups; ++i) {
    // The link is created first because the controller is given its pointer.
    _effect_tex_link[i] = new TlEffectTextureFatLink;
    _effect_cont[i] = new EffectCont(_effect_system, _effect_tex_link[i]);
  }
  // Set last: until then the count is 0, and GetEffectCont answers null for each group instead of
  // reading an unfinished array.
  _effect_groups = groups;
  return 1;
}

void GameSystem::ExitEffectSystem() {
  for (u16 i = 0; i < _effect_groups; ++i) {
    // The controller's sources release their textures into the link, so it goes first.
    delete _effect_cont[i];
    delete _effect_tex_link[i];
  }
  // The kernel goes after the controllers, since their destructors still erase effects and sources
  // through it.
  if (_effect_system) {
    _effect_system->EffectEraseAll();
    _effect_system->EffectSourceEraseAll();
    delete _effect_system;
    _effect_system = nullptr;
  }
  if (_effect_cont) FreeHeap(reinterpret_cast<void**>(&_effect_cont));
  if (_effect_tex_link) FreeHeap(reinterpret_cast<void**>(&_effect_tex_link));
  _effect_cont = nullptr;
  _effect_tex_link = nullptr;
  // With the count at 0 and the pointers cleared, a second call does nothing and InitEffectSystem
  // is accepted again.
  _effect_groups = 0;
}

EffectCont* GameSystem::GetEffectCont(u16 group) const {
  // A group out of range gives null, which the request, load, stop and delete functions below turn
  // into 0.
  return group < _effect_groups && _effect_cont ? _effect_cont[group] : nullptr;
}

u32 GameSystem::RequestEff(u32 id, u16 group, VdObject3D* object, f32* matrix, u16 mode) {
  EffectCont* c = GetEffectCont(group);
  return c ? c->RequestEff(id, object, matrix, mode) : 0;
}

int GameSystem::LoadEffectData(KdChunk* data, u32 id, u16 group) {
  EffectCont* c = GetEffectCont(group);
  return c ? c->LoadExecChunk(data, id) : 0;
}

int GameSystem::StopEffectByID(u32 id, u16 group) {
  EffectCont* c = GetEffectCont(group);
  return c ? c->StopEffByID(id) : 0;
}

int GameSystem::StopEffByHandle(u32 handle, u16 group) {
  EffectCont* c = GetEffectCont(group);
  return c ? c->StopEffByHandle(handle) : 0;
}

int GameSystem::DeleteEffectByID(u32 id, u16 group) {
  EffectCont* c = GetEffectCont(group);
  // Passes no force, so a playing sequence and sources in use are kept. DeleteAllEffect, in
  // contrast, stops what plays and removes everything in the group.
  return c ? c->DeleteEffByID(id, 0) : 0;
}

int GameSystem::DeleteAllEffect(u16 group) {
  EffectCont* c = GetEffectCont(group);
  if (!c) return 0;
  c->DeleteAllEff();
  return 1;
}

void GameSystem::EffectExec() {
  // The order matters: finished effects are stopped first, so no matrix is handed over for them,
  // and the rest receive theirs before the kernel steps. An effect requested earlier in the frame
  // thus has its matrix for its first step.
  for (u16 i = 0; i < _effect_groups; ++i) _effect_cont[i]->CheckAutoEndEffect();
  for (u16 i = 0; i < _effect_groups; ++i) _effect_cont[i]->SetRootMatrix();
  if (_effect_system) _effect_system->ServerExecute();
}

int GameSystem::EffectDraw() { return _effect_system ? _effect_system->ServerDraw() : 0; }

// Without a kernel the answer is 1, so code waiting for an effect to finish is not held up.
int GameSystem::CheckEffectEnd(u32 handle) { return _effect_system ? _effect_system->EffectIsEnd(handle) : 1; }

u16 GameSystem::StopAttachEffect(VdObject3D* object) {
  u32 sum = 0;
  // An object may have effects in several groups, so each controller is asked and the stopped
  // handles are added up. A null object adds 0.
  for (u16 i = 0; i < _effect_groups; ++i) sum += _effect_cont[i]->StopAttachEffect(object);
  return static_cast<u16>(sum);
}

int InitEffectSystem(u16 groups) { return gameSystem ? gameSystem->InitEffectSystem(groups) : 0; }
TlEffectSystem* GetGameEffectSys() { return gameSystem ? gameSystem->GetEffectSystem() : nullptr; }

int SetEffectRoot(void* task) {
  TlEffectSystem* s = GetGameEffectSys();
  if (!s) return 0;
  s->TaskPointerSet(static_cast<TlTask*>(task));
  return 1;
}

u32 RequestEffect(u32 id, u16 group, VdObject3D* object, f32 (*matrix)[16]) {
  // Mode 0: the controller keeps the pointer, so the matrix must outlive this call. The test for
  // null comes before the dereference that turns the array pointer into a pointer to its first
  // float.
  return gameSystem ? gameSystem->RequestEff(id, group, object, matrix ? *matrix : nullptr, 0) : 0;
}

u32 RequestEffectFixMatrix(u32 id, u16 group, f32 (*matrix)[16]) {
  // Mode 1 copies the matrix, so a temporary one will do. No object is recorded, which means
  // StopAttachEffect cannot find this effect; it is stopped by handle or id, or when it ends.
  return gameSystem ? gameSystem->RequestEff(id, group, nullptr, matrix ? *matrix : nullptr, 1) : 0;
}

int LoadEffectData(KdChunk* data, u32 id, u16 group) { return gameSystem ? gameSystem->LoadEffectData(data, id, group) : 0; }
int StopEffectByID(u32 id, u16 group) { return gameSystem ? gameSystem->StopEffectByID(id, group) : 0; }
int StopEffectByHanle(u32 handle, u16 group) { return gameSystem ? gameSystem->StopEffByHandle(handle, group) : 0; }
int DeleteEffectByID(u32 id, u16 group) { return gameSystem ? gameSystem->DeleteEffectByID(id, group) : 0; }
int DeleteAllEffect(u16 group) { return gameSystem ? gameSystem->DeleteAllEffect(group) : 0; }

void EffectExec() {
  if (gameSystem) gameSystem->EffectExec();
}

int EffectDraw() { return gameSystem ? gameSystem->EffectDraw() : 0; }

void ExitEffectSystem() {
  if (gameSystem) gameSystem->ExitEffectSystem();
}

int CheckEffectEnd(u32 handle) { return gameSystem ? gameSystem->CheckEffectEnd(handle) : 1; }
u16 StopAttachEffect(VdObject3D* object) { return gameSystem ? gameSystem->StopAttachEffect(object) : 0; }

void AddNewMomentum() { GetGameEffectSys(); }
