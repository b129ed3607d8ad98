// The enemy generator: its phases, the enemy files and packages, the counts refreshed each frame,
// check-in by set kind, entering enemies into the ten slots, closing entries, withdraws, the
// outside requests and queries, the rating reports and the debug print; and the accessor
// functions that reach the registered generator.
#include "game/stage/ec_generate.h"

#include <cstdio>

#include "game/enemies/enemy_factory.h"
#include "game/etc_util.h"
#include "game/file_access.h"
#include "game/file_failures.h"
#include "game/game_access.h"
#include "game/game_system.h"
#include "game/objects/enemy_base.h"
#include "game/objects/object_effect.h"
#include "game/sequence/score.h"
#include "game/stage/stage_action.h"
#include "game/stage/stage_chara.h"
#include "game/stage/stage_cntl.h"
#include "game/stage/stage_info.h"
#include "kaldo/kd_error.h"
#include "kaldo/kd_math.h"
#include "tl/tl_model_data.h"
#include "kaldo/kd_refusal.h"

namespace {

// Places the enemies of a stage area from its set image and follows each one until it is killed or
// withdrawn. Main steps through the phases: packages are requested, loaded and checked, then every
// play frame closes ended entries, recounts, runs the delays and checks sets in by player
// position. A placement's state is held twice, in its own status word and in a word shared by all
// placements with the same list number, and _SetStatus and _ClearStatus write both. Outside
// requests go through the same recount and entry steps as the frame does.
constexpr const char* kEnemyDir = "/data/enemy";
constexpr f32 kDegreeToAngle = 182.04445f;  // 65536 / 360

// Modes of closing an entry.
enum : int {
  // Used by _PreCheckIn for entries whose enemy is no longer alive; it leads to dying or killed
  // and never calls Escape.
  CLOSE_STOPPED_LIVING = 0,
  // Marks the placement withdrawn but not gone, so _PreCheckIn still counts it as left and its set
  // stays open.
  CLOSE_WITHDRAW = 1,
  // Marks the placement gone, so it drops out of the counts and no longer holds back the clearing
  // of the area.
  CLOSE_WITHDRAW_GONE = 2,
};

// Sets of these kinds are not finished when they run empty, and _EntryEnemy can bring their
// placements back.
bool Repeating(u32 kind) { return kind == ENESET_KIND_REQ_REPEAT || kind == ENESET_KIND_REPEAT; }

EnesetFileInfo* Record(JunkChain* node) {
  return node && node->CheckSubstance() ? static_cast<EnesetFileInfo*>(node->CharDataGet()) : nullptr;
}

// The task of the id among the stage's enemies (their tasks are direct children of the enemy
// root); null when it is gone. The slot's own pointer is not followed: the task may be deleted.
TlTask* EnemyTaskOf(CStageChara* chara, u32 id) {
  TlTask* root = chara ? chara->GetEnemyRoot() : nullptr;
  for (TlTask* t = root ? root->GetChild() : nullptr; t; t = t->GetNext()) {
    if (t->GetId() == id) return t;
  }
  return nullptr;
}

EcGenerate* Gen() { return gameSystem ? gameSystem->GetEcGenerate() : nullptr; }

}  // namespace

EcGenerate::EcGenerate(TlTask* parent, KdChunk* image, s16, s16 stage, s16 area)
    : TlTask(parent), _stage(stage), _area(area), _image(image) {
  // The check comes before the table is built, so CreateEnesetTable is never given a refused
  // image.
  if (_image && !CheckEnemySetImage(_image, GetHeapImageSize(_image))) {
    // Named as its loader requested it; a refused set places no enemy, as a missing one.
    const auto* loader = dynamic_cast<EnemySet*>(parent);
    const char* name = loader ? loader->GetFileName() : nullptr;
    FileRefusedPrint(name && name[0] ? name : "the enemy set file");
    NoteFileFailure();
    _image = nullptr;
  }
  _table = CreateEnesetTable(&_setCount, _image, &_listCount, &_list);
}

EcGenerate::~EcGenerate() {
  // A generator that ends by itself must not stay registered.
  if (Gen() == this) ResetEcGenToSys();
  // Kills and the estimate are reported once, here, and only for a real stage and area number.
  if (_stage >= 0 && _area >= 0) {
    scoreCountKillEnemy(_kills, _stage, _area, 0);
    scoreCountMaxEnemyset(static_cast<u32>(_estimate), _stage, _area, 0);
  }
  ResetStageCntlStatus(STAGE_CNTL_BLOCK_FINISHED);
  if (_table) FreeHeap(reinterpret_cast<void**>(&_table));
  if (_status) FreeHeap(reinterpret_cast<void**>(&_status));
  for (JunkChain* node = _files.GetFirst(); node; node = node->GetNext()) {
    EnesetFileInfo* f = Record(node);
    if (!f) continue;
    // A package still loading (the area left early) would be written into the freed record.
    if (AbortFileLoadRequest(&f->image)) f->image = nullptr;
    // The model was loaded from the image, so it is deleted before the image is freed.
    delete f->model;
    f->model = nullptr;
    if (f->image) FreeHeap(&f->image);
  }
}

// Runs one phase per call; a phase set here takes effect on the next frame.
void EcGenerate::Main() {
  switch (_phase) {
    case ECGEN_PHASE_START:
      _phase = CheckStageInfoDebugStatus(STAGE_INFO_NO_ENEMY) ? ECGEN_PHASE_OFF : ECGEN_PHASE_REQUEST;
      break;
    case ECGEN_PHASE_REQUEST:
      _DataRequest();
      _CountEstimateEnemy();
      _phase = ECGEN_PHASE_LOADING;
      break;
    case ECGEN_PHASE_LOADING:
      // _DataSetup looks only at images that have arrived, so it has to wait until no load
      // remains.
      if (RemainFileLoadCheck() != 0) break;
      _DataSetup();
      ResetStageCntlStatus(STAGE_CNTL_ENEMY_SET_LOADING);
      _phase = ECGEN_PHASE_PLAY;
      break;
    case ECGEN_PHASE_PLAY:
      _PreCheckIn();
      _UpdateCountdowns();
      if (_spawnSets != 0 || _otherSets != 0) _CheckIn();
      // _pending comes from the recount at the top of this phase, before this frame's check-in. At
      // zero, each counted placement is killed, gone or dying, and whatever still lives is sent
      // away.
      if (_pending == 0) {
        _ForceWithdraw();
        _phase = ECGEN_PHASE_CLEARED;
      }
      break;
    case ECGEN_PHASE_CLEARED:
      _PreCheckIn();
      // Dying enemies still count in _remain, so the block is not reported finished until their
      // entries have closed.
      if (_remain != 0) break;
      SetStageCntlStatus(STAGE_CNTL_BLOCK_FINISHED);
      if (!CheckStageCntlStatus(STAGE_CNTL_EXIT_PRESENT)) SetGameStatus(GAME_STATUS_STAGE_CLEAR);
      _phase = ECGEN_PHASE_DONE;
      break;
    case ECGEN_PHASE_OFF:
      Kill();
      break;
    default:
      break;
  }
}

void EcGenerate::Draw() {
  if (!CheckStageInfoDebugStatus(STAGE_INFO_ECSET_COL)) return;
  for (int i = 0; i < ECGEN_SLOT_NUM; ++i) {
    if (_slots[i].number != -1) DebugPrintColumn(1, 10 + i, "No:%d", _slots[i].number);
  }
}

// ---- files ----

EnesetFileInfo* EcGenerate::_FileOfType(s32 type) const {
  for (JunkChain* node = _files.GetFirst(); node; node = node->GetNext()) {
    EnesetFileInfo* f = Record(node);
    // Files are matched by type alone, so all variants of a type share one package.
    if (f && AreaEcType(f->number) == type) return f;
  }
  return nullptr;
}

void EcGenerate::_DataRequest() {
  if (!_image) return;
  if (_listCount > 0) {
    void* block = nullptr;
    // If this fails, _status stays null, _Available refuses each placement and no enemy enters.
    if (GetHeap(&block, static_cast<u32>(_listCount) * sizeof(EcGenStatus), 0) >= 0 && block) {
      _status = static_cast<EcGenStatus*>(block);
      for (s16 i = 0; i < _listCount; ++i) _status[i] = {GetAreaEcNo(_list, i), 0, 0};
    }
  }
  for (s16 i = 0; i < _setCount; ++i) {
    EnesetData* set = _table[i];
    if (!CheckEnesetKidou(set->kind)) continue;
    for (s32 k = 0; k < set->count; ++k) {
      // A switch placement holds a set index, which may lie outside the list.
      const s32 index = set->Enemy(k)->number;
      if (index < 0 || index >= _listCount) continue;
      const s32 c = GetAreaEcNo(_list, static_cast<s16>(index));
      // Avoids a second request: two placements of one type in different variants lead to a single
      // load.
      if (_FileOfType(AreaEcType(c))) continue;
      EnesetFileInfo info{c, nullptr, nullptr};
      EnesetFileInfo* f = Record(_files.AddLinkImageCheckID(&info, sizeof info, static_cast<u32>(_requests)));
      if (!f) continue;
      char name[32];
      GetEnemyDataFile(c, name, sizeof name);
      // The load finishes after this method has returned, so it must write into the chained record
      // and not into the local info.
      FileLoadRequest(kEnemyDir, name, &f->image);
      ++_requests;
    }
  }
}

void EcGenerate::_DataSetup() {
  for (JunkChain* node = _files.GetFirst(); node; node = node->GetNext()) {
    EnesetFileInfo* f = Record(node);
    // A record without an image keeps a null model, and _EntryEnemy_Sub then makes no enemy of
    // that type.
    if (!f || !f->image || f->model) continue;
    char name[32];
    GetEnemyDataFile(f->number, name, sizeof name);
    // The package reads only what its container declares: a container past the file is refused.
    // A refused package makes none of its enemies, which the stage cannot be cleared without: it
    // counts as a file the stage could not load.
    if (!CheckContainerHeapImage(f->image)) {
      FileRefusedPrint(name);
      NoteFileFailure();
      continue;
    }
    auto* model = new TlMultiModelData();
    const KdRefusalFile file(name);
    // The order matters: the enemy data can be looked up only in a model that has loaded.
    if (model->Load(f->image) != 1 || !_HoldsEnemyData(model, f->number)) {
      FileRefusedPrint(name);
      NoteFileFailure();
      // Only the model goes; the image stays in the record until the destructor frees it.
      delete model;
      continue;
    }
    f->model = model;
    ActionCharacterLoaded(model);
  }
}

// One variant found is enough. If variants 1 and 2 are placed and the package holds only 2, it
// passes, and _EntryEnemy_Sub later turns down the placements of variant 1.
bool EcGenerate::_HoldsEnemyData(TlMultiModelData* model, s32 number) const {
  // A package of another kind holds the data of none of the variants the sets place of its type,
  // looked up as an enemy entry does (one of the enemy's own may lack a variant).
  const int level = GetPlayingGameLevel();
  bool placed = false;
  for (s16 i = 0; i < _setCount; ++i) {
    EnesetData* set = _table[i];
    if (!CheckEnesetKidou(set->kind)) continue;
    for (s32 k = 0; k < set->count; ++k) {
      const EnemyData* e = set->Enemy(k);
      if (e->delay < 0 || e->number < 0 || e->number >= _listCount) continue;  // a switch placement
      const s32 c = GetAreaEcNo(_list, static_cast<s16>(e->number));
      if (AreaEcType(c) != AreaEcType(number)) continue;
      if (EnemyPackageFind(model, level, AreaEcDigit1(c), nullptr, nullptr)) return true;
      placed = true;
    }
  }
  // With no placement of this type there is nothing to judge by, so the package is accepted.
  return !placed;
}

// Counts distinct list numbers, not placements: numbers 3, 3 and 5 give 2. The count stops at
// ECGEN_ESTIMATE_MAX, the size of the local array.
void EcGenerate::_CountEstimateEnemy() {
  s32 seen[ECGEN_ESTIMATE_MAX];
  int n = 0;
  for (s16 i = 0; i < _setCount; ++i) {
    EnesetData* set = _table[i];
    if (!CheckEstimateEnesetType(set->kind)) continue;
    for (s32 k = 0; k < set->count && n < ECGEN_ESTIMATE_MAX; ++k) {
      const s32 number = set->Enemy(k)->number;
      bool known = false;
      for (int j = 0; j < n && !known; ++j) known = seen[j] == number;
      if (!known) seen[n++] = number;
    }
  }
  _estimate = static_cast<s16>(n);
}

// ---- status words ----

EcGenStatus* EcGenerate::_Status(const EnemyData* e) const {
  // Null means that the number is no valid list index or that the status block was not made;
  // callers must test for it.
  return _status && e->number >= 0 && e->number < _listCount ? &_status[e->number] : nullptr;
}

void EcGenerate::_SetStatus(EnemyData* e, u32 bits) {
  e->status |= bits;
  if (EcGenStatus* s = _Status(e)) {
    s->flags |= bits;
    // Every status change reloads the delay. With a delay of 30, an entered enemy becomes ready on
    // the 30th _UpdateCountdowns call after it.
    s->countdown = e->delay;
  }
}

void EcGenerate::_ClearStatus(EnemyData* e, u32 bits) {
  e->status &= ~bits;
  if (EcGenStatus* s = _Status(e)) {
    s->flags &= ~bits;
    s->countdown = e->delay;
  }
}

// Both words must be free. As the second is shared, one placement can block another that has the
// same list number.
int EcGenerate::_Available(const EnemyData* e) const {
  const EcGenStatus* s = _Status(e);
  return s && !(e->status & ENEMY_ST_UNAVAILABLE) && !(s->flags & ENEMY_ST_UNAVAILABLE);
}

// ---- the frame ----

void EcGenerate::_PreCheckIn() {
  CStageChara* chara = GetStageCharaBase();
  for (int i = 0; i < ECGEN_SLOT_NUM; ++i) {
    if (_slots[i].number == -1) continue;
    TlTask* task = EnemyTaskOf(chara, _slots[i].taskId);
    // A task found here implies that chara is not null, since EnemyTaskOf returns null without it.
    // Closing comes before the counts below, so they already see the new states.
    if (!task || !chara->CheckEnemyAlive(task)) _DestroyEnemyEntry(i, CLOSE_STOPPED_LIVING);
  }
  _live = 0;
  for (const EcGenSlot& s : _slots) {
    if (s.number == -1 || !_status || s.enemy < 0 || s.enemy >= _listCount) continue;
    // An entered enemy counts as live only once its delay has run out.
    if (_status[s.enemy].flags & ENEMY_ST_READY) ++_live;
  }
  _spawnSets = _otherSets = 0;
  _pending = _remain = 0;
  for (s16 i = 0; i < _setCount; ++i) {
    EnesetData* set = _table[i];
    if (set->flags & ENESET_FINISHED) continue;
    s32 left = 0;
    for (s32 k = 0; k < set->count; ++k) {
      const u32 st = set->Enemy(k)->status;
      if (st & (ENEMY_ST_KILLED | ENEMY_ST_GONE)) continue;
      ++left;
      if (!CheckEstimateEnesetType(set->kind)) continue;
      ++_remain;
      // Of three placements with one killed and one dying, _remain is 2 and _pending is 1.
      if (!(st & ENEMY_ST_DYING)) ++_pending;
    }
    if (left == 0) {
      // A repeating set is left open, since a finished set would be skipped before its placements
      // could recover.
      if (!Repeating(set->kind)) set->flags |= ENESET_FINISHED;
    } else if (CheckEnesetKidou(set->kind)) {
      ++_spawnSets;
    } else {
      ++_otherSets;
    }
  }
}

// Only active entries count down. A countdown of zero stays at zero and keeps the entry ready, so
// an enemy without a delay is ready on the first pass.
void EcGenerate::_UpdateCountdowns() {
  if (!_status) return;
  for (s16 i = 0; i < _listCount; ++i) {
    EcGenStatus& s = _status[i];
    if (!(s.flags & ENEMY_ST_ACTIVE)) continue;
    if (s.countdown != 0) --s.countdown;
    if (s.countdown == 0) {
      s.flags |= ENEMY_ST_READY;
    } else {
      s.flags &= ~ENEMY_ST_READY;
    }
  }
}

void EcGenerate::_CheckIn() {
  const KdPoint* p = GetStageCntlPos();
  if (!p) return;
  for (s16 i = 0; i < _setCount; ++i) {
    EnesetData* set = _table[i];
    if (set->flags & ENESET_FINISHED) continue;
    EnesetCol col;
    GetEnesetCol(&col, set);
    const int inside = CheckGenerateCol(&col, p, 0.0f);
    bool spawn = false;
    switch (set->kind) {
      case ENESET_KIND_LATCH:
        // Once touched, a latch set goes on spawning with the player outside, until a withdraw set
        // clears ENESET_ACTIVATED.
        spawn = (set->flags & ENESET_ACTIVATED) || inside;
        break;
      case ENESET_KIND_SPAWN:
      case ENESET_KIND_REPEAT:
        spawn = inside;
        break;
      case ENESET_KIND_WITHDRAW:
      case ENESET_KIND_WITHDRAW_GONE:
        if (inside) {
          set->flags |= ENESET_WITHDRAW_ON;
          _WithdrawEnemy(i);
        } else {
          set->flags &= ~ENESET_WITHDRAW_ON;
        }
        // Skips the spawn part below, which would otherwise clear ENESET_SPAWN_ON for a set that
        // does not spawn.
        continue;
      default:
        continue;  // the request kinds act only when asked
    }
    if (spawn) {
      set->flags |= ENESET_SPAWN_ON | ENESET_ACTIVATED;
      // A max of -1 sets no limit for this call; set->max still bounds how many are active at
      // once.
      _EntryEnemy(i, -1, 1);
    } else {
      set->flags &= ~ENESET_SPAWN_ON;
    }
  }
}

// ---- entering ----

s32 EcGenerate::_EntryEnemy(s16 index, s32 max, int firstPass) {
  EnesetData* set = _table[index];
  s32 count = 0;
  for (s32 k = 0; k < set->count; ++k) {
    // A full set returns at once, so the recovery below is not reached either.
    if (set->active >= set->max) return count;
    EnemyData* e = set->Enemy(k);
    // The enemy is made first and marked as entered only on success; a failed attempt leaves the
    // set's active count as it was.
    if (!_Available(e) || !_EntryEnemy_Sub(e, index, static_cast<s16>(k))) continue;
    _SetStatus(e, ENEMY_ST_ENTERED | ENEMY_ST_ACTIVE);
    _ClearStatus(e, ENEMY_ST_WITHDRAWN);
    ++set->active;
    ++count;
    if (max > 0 && count >= max) break;
  }
  if (!Repeating(set->kind)) return count;
  // Places still free in the set: a max of 3 with 1 active leaves 2.
  s16 room = static_cast<s16>(static_cast<u16>(set->max & 0xFFFFu) - set->active);
  if (max > 0 && count >= max) room = 0;
  // The second pass comes in with firstPass 0 and stops here, which keeps the recursion to one
  // level.
  if (room == 0 || !firstPass) return count;
  // Recovery: killed and withdrawn-for-good placements that had entered come back.
  for (s32 k = 0; k < set->count; ++k) {
    EnemyData* e = set->Enemy(k);
    if ((e->status & ENEMY_ST_ENTERED) && (e->status & (ENEMY_ST_KILLED | ENEMY_ST_GONE))) {
      _ClearStatus(e, ENEMY_ST_UNAVAILABLE);
    }
  }
  // Tries the recovered placements in this same call instead of waiting for the next check-in.
  return count + _EntryEnemy(index, max, 0);
}

// Returns 1 with the slot filled, or 0 with no slot taken. Except when task creation fails, a
// refusal leaves the status words alone, so the placement can be tried again later.
int EcGenerate::_EntryEnemy_Sub(EnemyData* e, s16 set, s16 placement) {
  int slot = -1;
  for (int i = 0; i < ECGEN_SLOT_NUM && slot < 0; ++i) {
    // A number of -1 marks a free slot; the first one is taken.
    if (_slots[i].number == -1) slot = i;
  }
  if (slot < 0 || !_Status(e)) return 0;
  const s32 c = GetAreaEcNo(_list, static_cast<s16>(e->number));
  TlMultiModelData* model = nullptr;
  for (JunkChain* node = _files.GetFirst(); node && !model; node = node->GetNext()) {
    EnesetFileInfo* f = Record(node);
    if (f && f->model && AreaEcType(f->number) == AreaEcType(c)) model = f->model;
  }
  if (!model) return 0;
  // Only a package with the data of the enemy's variant at this difficulty makes an enemy.
  if (!EnemyPackageFind(model, GetPlayingGameLevel(), AreaEcDigit1(c), nullptr, nullptr)) return 0;
  EcGenSlot& s = _slots[slot];
  s.number = c;
  s.set = set;
  s.placement = placement;
  s.enemy = static_cast<s16>(e->number);
  s.extra = static_cast<s16>(e->delay);
  KdPoint position{e->position[0], e->position[1], e->position[2], 1.0f};
  // Degrees from the file: a value no angle holds (NaN, huge) is held to the integer range.
  KdRotation rotation{KdF32S32(e->rotation[0] * kDegreeToAngle), KdF32S32(e->rotation[1] * kDegreeToAngle),
                      KdF32S32(e->rotation[2] * kDegreeToAngle)};
  // The spread moves the enemy only in x and z; the height stays as the file gives it.
  position.x += e->spread * KdRandom();
  position.z += e->spread * KdRandom();
  TlTask* task = CreateEnemyTask(static_cast<s16>(AreaEcType(c)), static_cast<s16>(AreaEcDigit1(c)),
                                 static_cast<s16>(AreaEcDigit2(c)), s.extra, &position, &rotation, model);
  if (!task) {
    // Nothing was made: the placement is closed for good, neither counted as a kill nor brought
    // back by a repeating set (it never entered).
    s = EcGenSlot{};
    _SetStatus(e, ENEMY_ST_GONE);
    return 0;
  }
  s.task = task;
  // The id is what later frames search by, as EnemyTaskOf compares ids and not pointers.
  s.taskId = task->GetId();
  return 1;
}

// ---- closing ----

void EcGenerate::_DestroyEnemyEntry(int slot, int mode) {
  // A killed enemy usually passes through here more than once. While its corpse check is not 1 the
  // placement is marked dying and keeps its slot; when the check gives 1 or the task is gone, it
  // becomes killed and the slot is freed.
  EcGenSlot& s = _slots[slot];
  bool pending = false;
  if (CStageChara* chara = GetStageCharaBase()) {
    TlTask* task = EnemyTaskOf(chara, s.taskId);
    auto* target = dynamic_cast<CTargetBase*>(task);
    if (task && chara->CheckEnemyAlive(task)) {
      if (mode != CLOSE_STOPPED_LIVING && target) target->Escape();
    } else {
      // A withdraw does not touch an enemy that is already dead; _PreCheckIn closes that entry as
      // a kill.
      if (mode != CLOSE_STOPPED_LIVING) return;
      pending = target && target->CheckCorpse() != 1;
    }
  }
  EnesetData* set = GetSet(s.set);
  EnemyData* e = set && s.placement >= 0 && s.placement < set->count ? set->Enemy(s.placement) : nullptr;
  // Skipped while pending, so the place in the set is given back once, when the entry really
  // closes.
  if (!pending && set && set->active > 0) --set->active;
  if (e) {
    if (mode == CLOSE_WITHDRAW_GONE) {
      _SetStatus(e, ENEMY_ST_GONE);
      _ClearStatus(e, ENEMY_ST_ACTIVE);
    } else if (mode == CLOSE_WITHDRAW) {
      _SetStatus(e, ENEMY_ST_WITHDRAWN);
      _ClearStatus(e, ENEMY_ST_ACTIVE);
    } else if (pending) {
      _SetStatus(e, ENEMY_ST_DYING);
    } else {
      // Counted at the final close and not at the dying stage, so a kill is not counted on every
      // frame of the corpse.
      if (CheckEstimateEnesetType(set->kind)) ++_kills;
      _SetStatus(e, ENEMY_ST_KILLED);
      _ClearStatus(e, ENEMY_ST_ACTIVE);
    }
  }
  if (!pending) s = EcGenSlot{};
}

void EcGenerate::_WithdrawEnemy(s16 index) {
  EnesetData* set = _table[index];
  const int mode = set->kind == ENESET_KIND_WITHDRAW_GONE || set->kind == ENESET_KIND_REQ_WITHDRAW_GONE
                       ? CLOSE_WITHDRAW_GONE
                       : CLOSE_WITHDRAW;
  for (s32 k = 0; k < set->count; ++k) {
    const EnemyData* e = set->Enemy(k);
    // A negative delay marks a placement that names a set in number instead of an enemy.
    if (e->delay < 0) {
      EnesetData* other = GetSet(static_cast<s16>(e->number));
      // Only latch sets are switched off; the player has to touch such a set again before it
      // spawns.
      if (other && e->number < _setCount && other->kind == ENESET_KIND_LATCH) other->flags &= ~ENESET_ACTIVATED;
      continue;
    }
    for (int j = 0; j < ECGEN_SLOT_NUM; ++j) {
      // Matches by list number across all slots, so it also withdraws enemies that another set
      // brought in.
      if (_slots[j].number != -1 && _slots[j].enemy == static_cast<s16>(e->number)) _DestroyEnemyEntry(j, mode);
    }
  }
}

// Enemies no longer alive are passed over, so those still dying finish through _PreCheckIn and
// count as kills.
void EcGenerate::_ForceWithdraw() {
  CStageChara* chara = GetStageCharaBase();
  for (int i = 0; i < ECGEN_SLOT_NUM; ++i) {
    if (_slots[i].number == -1) continue;
    TlTask* task = EnemyTaskOf(chara, _slots[i].taskId);
    if (task && chara->CheckEnemyAlive(task)) _DestroyEnemyEntry(i, CLOSE_WITHDRAW_GONE);
  }
}

// ---- requests and queries ----

EnesetData* EcGenerate::_RequestedSet(s16 id, s16* index) {
  if (!_table) return nullptr;
  const s32 i = GetEnemyListIndexMatch(_table, _setCount, id);
  // A request can come at any point between frames, so closed entries and counts are brought up to
  // date before the set's flags are judged.
  _PreCheckIn();
  if (i < 0 || (_table[i]->flags & ENESET_FINISHED)) return nullptr;
  *index = static_cast<s16>(i);
  return _table[i];
}

// Returns -1 when refused, otherwise the number entered, which may be 0. A max of zero or less
// means no limit for the call.
s32 EcGenerate::CheckInEx(s16 id, s16 max) {
  s16 index = 0;
  EnesetData* set = _RequestedSet(id, &index);
  // _pending is current here because _RequestedSet has just recounted it.
  if (!set || _pending == 0) return -1;
  if (set->kind != ENESET_KIND_REQ_SPAWN && set->kind != ENESET_KIND_REQ_REPEAT) return -1;
  set->flags |= ENESET_SPAWN_ON | ENESET_ACTIVATED;
  return _EntryEnemy(index, max, 1);
}

// Returns 1 once the set is found and of a withdraw request kind, even if no enemy was there to
// send away.
s32 EcGenerate::CheckInEx_Withdraw(s16 id) {
  s16 index = 0;
  EnesetData* set = _RequestedSet(id, &index);
  if (!set || (set->kind != ENESET_KIND_REQ_WITHDRAW && set->kind != ENESET_KIND_REQ_WITHDRAW_GONE)) return -1;
  set->flags |= ENESET_WITHDRAW_ON;
  _WithdrawEnemy(index);
  return 1;
}

s32 EcGenerate::GetActiveEnemyAtEneset(s16 id) {
  if (!_table) return -1;
  const s32 i = GetEnemyListIndexMatch(_table, _setCount, id);
  if (i < 0) return -1;
  // The recount may close entries and lower active, so it runs before the value is read.
  _PreCheckIn();
  return _table[i]->active;
}

// Returns the matching bits themselves, so with several bits asked for, a result above zero means
// at least one is set.
u32 EcGenerate::CheckEnemyStatus(s32 number, u32 bits) const {
  if (!_status || number < 0 || number >= _listCount) return 0;
  return _status[number].flags & bits;
}

// ---- accessor functions ----

void SetEcGenToSys(EcGenerate* generator) {
  if (gameSystem) gameSystem->SetEcGenerate(generator);
}

void ResetEcGenToSys() {
  if (gameSystem) gameSystem->SetEcGenerate(nullptr);
}

// Without a generator the count is 0, whereas the set queries below give -1, so callers can tell a
// missing set or generator from an empty one.
int GetLiveEnemyNum() { return Gen() ? Gen()->GetLiveCharaNum() : 0; }

u32 CheckEnemyGenrateStatus(int number, u32 bits) { return Gen() ? Gen()->CheckEnemyStatus(number, bits) : 0; }

s32 GetActiveEnemyAtEneset(s16 id) { return Gen() ? Gen()->GetActiveEnemyAtEneset(id) : -1; }

s32 RequestEnesetCheckIn(s16 id, s16 max) { return Gen() ? Gen()->CheckInEx(id, max) : -1; }

s32 RequestEnesetCheckInWithdraw(s16 id) { return Gen() ? Gen()->CheckInEx_Withdraw(id) : -1; }
