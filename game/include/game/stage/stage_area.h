// Stage areas: the area task that loads, checks and links one arrangement and its model package,
// the global list of linked maps through which areas and elements are found by id, the area's
// fog and lights, and the sight and collision-pass state chosen from the floor under the camera.
#pragma once
#include "game/stage/map_arrange.h"
#include "kaldo/kd_math.h"
#include "tl/tl_task.h"
#include "veldra/vd_attribute.h"

class CStageArea;
class TlMultiModelData;
class TlTextureNameFatLink;

// Prints `value` right-aligned into `digits` characters with leading zeros (higher digits are
// dropped); no terminator is written.
void _PrintNumUint32(char* text, u32 value, int digits);

// A loaded map: an area's linked arrangement in the global list.
class CStageMap {
 public:
  CStageMap(CStageArea* task, void* arrangeImage, TlMultiModelData* package);
  ~CStageMap();
  CStageMap(const CStageMap&) = delete;
  CStageMap& operator=(const CStageMap&) = delete;

  CStageMap* PrevArea() const { return _prev; }
  CStageMap* NextArea() const { return _next; }
  u32 AreaNo() const { return _areaId; }
  MapArrange* GetMap() const { return _arrange; }
  CStageArea* GetTask() const { return _task; }
  TlMultiModelData* GetPackage() const { return _package; }

 private:
  friend class CStageMapRoot;
  CStageMap* _prev = nullptr;
  CStageMap* _next = nullptr;
  u32 _areaId = 0;
  CStageArea* _task = nullptr;
  MapArrange* _arrange = nullptr;
  TlMultiModelData* _package = nullptr;
};

// The loaded maps, sorted by ascending area id without duplicates.
class CStageMapRoot {
 public:
  // 1 inserted; 0 refused (no arrangement, or the id is loaded already).
  int Entry(CStageMap* map);
  void Remove(CStageMap* map);
  int CheckChain(CStageMap* map) const;
  CStageMap* SearchArea(u32 id) const;
  void AndStatusAll(u32 mask);
  void OrStatusAll(u32 bits);
  void Init();
  CStageMap* First() const { return _first; }
  CStageMap* Last() const { return _last; }
  u32 Count() const { return _num; }

 private:
  // Whether a walk for `key` starts from the first map (else from the last).
  bool Forward(u32 key) const { return key <= _last->_areaId / 2; }
  CStageMap* _first = nullptr;
  CStageMap* _last = nullptr;
  u32 _num = 0;
};
extern CStageMapRoot _StageMapRoot;

enum TaskPhaseArea : u8 {
  AREA_PHASE_REQUEST_ARRANGE = 0,
  AREA_PHASE_WAIT_ARRANGE = 1,
  AREA_PHASE_REQUEST_PACKAGE = 2,
  AREA_PHASE_WAIT_PACKAGE = 3,
  AREA_PHASE_COMPLETE = 4,
  AREA_PHASE_DATA_ERROR = 5,
};

inline constexpr u32 AREA_REQUEST_NONE = 0xFFFFFFFFu;
// The file whose data refused the area.
enum : u8 { AREA_FILE_NONE = 0, AREA_FILE_ARRANGE = 1, AREA_FILE_PACKAGE = 2 };

class CStageArea : public TlTask {
 public:
  CStageArea(TlTask* parent, u8 stage, u8 area, u8 local);
  // An area over images already in memory (heap blocks the area takes over).
  CStageArea(TlTask* parent, void* arrangeImage, void* packageImage);
  ~CStageArea() override;
  void Main() override;

  // 1 once loading has ended (complete or data error).
  int GetStatus() const { return _phase >= AREA_PHASE_COMPLETE ? 1 : 0; }
  u16 GetAreaNo() const { return static_cast<u16>(_areaId); }
  TaskPhaseArea GetPhase() const { return _phase; }
  CStageMap* GetStageMap() const { return _map; }
  TlMultiModelData* GetPackage() const { return _package; }
  const char* GetArrangeName() const { return _names; }
  const char* GetPackageName() const { return _packageName; }

  void SetFogColor(const VdColor* colour);
  void SetFogParam(f32 fnear, f32 ffar, f32 fmin, f32 fmax);
  int GetFogColor(VdColor* colour) const;
  int GetFogParam(f32* fnear, f32* ffar, f32* fmin, f32* fmax) const;
  void SetLightParallel(const KdRotation* rotation, const VdColor* colour);
  void SetLightAmbient(const VdColorReal* colour, f32 intensity);

  // Sight state (the area system's).
  u32 _floorSightId = 0;
  u32 _objectSightId = 0;
  KdPoint _floorSightPoint;
  KdPoint _objectSightPoint;
  void ResetSight();

  // An element of this area's arrangement was refused (damaged parameters): it makes no object,
  // the rest of the area loads, and the file is named once when its elements have been made.
  void ElementRefused() { ++_elementsRefused; }
  u32 GetElementsRefused() const { return _elementsRefused; }
  // What an element needs of the area's package is not there (a package of another kind): the
  // package is refused once the elements have been made, as a file the stage could not load.
  void PackageRefused() { _packageRefused = 1; }

 private:
  void Clear();
  void BuildNames(u8 stage, u8 area, u8 local);
  // Requests the file unless a request is pending (then moves to `next`); without a name, the
  // file named by the area id through `idTemplate` ("ma00000.est") from the stage folder.
  void Request(void** image, const char* name, const char (&idTemplate)[12], TaskPhaseArea next);
  // The file name of `idTemplate` for the area id.
  void _IdName(char (&out)[12], const char (&idTemplate)[12]) const;
  // Says by name which loaded file refused the area, if one did.
  void _SayRefused() const;
  void LoadComplete();
  int _CheckDataErr();
  void _CallAction();

  TaskPhaseArea _phase = AREA_PHASE_REQUEST_ARRANGE;
  u32 _areaId = 0;
  u32 _requestId = AREA_REQUEST_NONE;
  CStageMap* _map = nullptr;
  TlMultiModelData* _package = nullptr;
  TlTextureNameFatLink* _texLink = nullptr;
  void* _arrangeImage = nullptr;
  void* _packageImage = nullptr;
  char* _names = nullptr;
  char* _packageName = nullptr;
  u8 _refused = AREA_FILE_NONE;
  u32 _elementsRefused = 0;
  u8 _packageRefused = 0;

  u8 _fogSet = 0;
  VdColor _fogColor{};
  f32 _fogParam[4] = {};
  u8 _parallelSet = 0;
  VdColor _parallelColor{};
  KdRotation _parallelRotation{};
  u8 _ambientSet = 0;
  VdColorReal _ambientColor{};
  f32 _ambientIntensity = 0.0f;
};

// The area the camera is in (null at start).
extern CStageArea* _CurrentArea;

// Notes a refused element on the area above `parent` (an element's object is made under its area
// or under another element's object).
void StageAreaElementRefused(TlTask* parent);
// Notes on the area above `parent` that its package lacks what an element needs from it.
void StageAreaPackageRefused(TlTask* parent);

// Map searches; ids are area ids as the maps hold them (local bits clear).
MapArrange* stageMapSearchArea(u32 id);
CStageArea* stageMapSearchManageTask(u32 id);
MapElement* stageMapSearchElement(u32 id, u16 elementId);
// Marks the elements of the key element's sight list in sight (bit 4 cleared everywhere first):
// the number marked.
int stageMapSetSight(u32 key);
void stageMapClrSight();
// Every element passable except those on the key element's collision-pass list.
void stageMapSetCollision(u32 key);

// Area fog and lights: id 0 is the current area; nothing happens (getters answer 0) without area.
void stgAreaSetFogColor(const VdColor* colour, u32 id);
void stgAreaSetFogParam(f32 fnear, f32 ffar, f32 fmin, f32 fmax, u32 id);
int stgAreaGetFogColor(VdColor* colour, u32 id);
int stgAreaGetFogParam(f32* fnear, f32* ffar, f32* fmin, f32* fmax, u32 id);
void stgAreaSetLightParallel(const KdRotation* rotation, const VdColor* colour, u32 id);
void stgAreaSetLightAmbient(const VdColorReal* colour, f32 intensity, u32 id);

void stgAreaSetCurrent(u32 id);
CStageArea* stgAreaGetCurrent();
int stgAreaGetCurrentNo(u8* stage, u8* area);
int stgAreaSetFloorSight(const KdPoint* point, int force);
int stgAreaSetObjectSight(const KdPoint* point, int force);
u32 stgAreaGetIdFloorSight();
u32 stgAreaGetIdObjectSight();
int stgAreaGetAreaIdObjectDraw(u32* key, const KdPoint* point);
