// Stage areas: loading an area's arrangement and model package, checking and linking them into the
// global map list, creating the objects of their elements, and the area's fog and lights.
#include "game/stage/stage_area.h"

#include <cstring>
#include <limits>

#include "game/file_access.h"
#include "game/file_failures.h"
#include "game/game_access.h"
#include "game/game_system.h"
#include "game/stage/stage_object.h"
#include "kaldo/kd_error.h"
#include "kaldo/kd_matrix.h"
#include "tl/tl_model_data.h"
#include "veldra/vd_env.h"
#include "veldra/vd_light.h"
#include "kaldo/kd_refusal.h"

// Brings an area from two file requests to live objects. CStageArea::Main steps through the
// phases, one file after the other, and LoadComplete then checks both images, loads the package,
// enters a CStageMap in this list and runs the handler of each named element. The list is sorted
// by area id and shared by the look-ups, which lead from an id to the arrangement or its task. Fog
// and light calls go through the same look-up, keep their values in the area and pass them on to
// the renderer.
CStageMapRoot _StageMapRoot;
// Set by the first area that loads while none is current, and cleared when that area is deleted.
// Id 0 in the stgArea functions means this one.
CStageArea* _CurrentArea = nullptr;

namespace {

constexpr char kAreaFolder[] = "/DATA";
constexpr char kArrangeTemplate[] = "ma00_00_00.est";
constexpr char kPackageTemplate[] = "ma00_00_00.tlx";
// Without the name block the files go by the area id, five digits in place of "00000".
constexpr char kStageFolder[] = "/DATA/STAGEXX";
// Both id templates are 12 bytes with their terminating zero, the array size that Request and
// _IdName demand.
constexpr char kArrangeIdTemplate[] = "ma00000.est";
constexpr char kPackageIdTemplate[] = "ma00000.tlx";
// The low six bits of an area id hold the local number; clearing them leaves stage and area.
constexpr u32 kLocalBits = 63;
constexpr f32 kInf = std::numeric_limits<f32>::infinity();
// No finite position equals this point, so a reset sight point cannot be mistaken for a real one.
constexpr KdPoint kFarPoint{kInf, kInf, kInf, 1.0f};

// The area task of an id: 0 is the current area.
CStageArea* AreaOf(u32 id) { return id == 0 ? _CurrentArea : stageMapSearchManageTask(id); }

}  // namespace

// Fills the digits from the right, padded with zeros, and writes no terminator, so the text around
// them stays. Higher digits are lost: 7 in two digits gives "07", 123 gives "23".
void _PrintNumUint32(char* text, u32 value, int digits) {
  for (int i = digits - 1; i >= 0; --i) {
    text[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

// ---- maps ----

CStageMap::CStageMap(CStageArea* task, void* arrangeImage, TlMultiModelData* package) {
  // Each early return leaves the map out of the list; the destructor copes with that, since Remove
  // ignores a map it does not find.
  if (!arrangeImage) return;
  MapArrange* arrange = mapArrCnkToMapArrange(arrangeImage);
  if (!arrange) return;
  // The answer is not used: for an image that _CheckDataErr has already linked it is null. The
  // flag tested below tells whether the pointers are usable.
  mapArrFixAddress(arrangeImage);
  // An arrangement whose pointers could not be linked is never read.
  if ((static_cast<KdChunk*>(arrangeImage)->systemflag & MAP_ARRANGE_LINKED) == 0) return;
  mapArrResetGlobalId(arrange);
  _areaId = arrange->areaId;
  _task = task;
  _arrange = arrange;
  _package = package;
  // Has to follow the linking, which clears the package word.
  arrange->package = package;
  _StageMapRoot.Entry(this);
}

CStageMap::~CStageMap() { _StageMapRoot.Remove(this); }

// Keeps the list in rising order of area id, without duplicates. Forward only picks the end to
// start from; both walks find the same place. With 64 and 192 in the list, 128 stops at 192 from
// the front or at 64 from the back and lands between them. A map without an arrangement or with an
// id already present is refused with 0.
int CStageMapRoot::Entry(CStageMap* map) {
  if (!map || !map->_arrange) return 0;
  const u32 key = map->_areaId;
  if (!_first) {
    map->_prev = map->_next = nullptr;
    _first = _last = map;
    ++_num;
    return 1;
  }
  if (Forward(key)) {
    CStageMap* m = _first;
    for (; m; m = m->_next) {
      if (m->_areaId == key) return 0;
      if (m->_areaId > key) break;
    }
    if (m) {  // in front of m
      map->_next = m;
      map->_prev = m->_prev;
      if (m->_prev) m->_prev->_next = map; else _first = map;
      m->_prev = map;
    } else {
      // Every id in the list is smaller, so the map becomes the new last one.
      map->_prev = _last;
      map->_next = nullptr;
      _last->_next = map;
      _last = map;
    }
  } else {
    CStageMap* m = _last;
    for (; m; m = m->_prev) {
      if (m->_areaId == key) return 0;
      if (m->_areaId < key) break;
    }
    if (m) {  // behind m
      map->_prev = m;
      map->_next = m->_next;
      if (m->_next) m->_next->_prev = map; else _last = map;
      m->_next = map;
    } else {
      // Every id in the list is larger, so the map becomes the new first one.
      map->_next = _first;
      map->_prev = nullptr;
      _first->_prev = map;
      _first = map;
    }
  }
  ++_num;
  return 1;
}

// The order lets a walk stop as soon as it has passed the id: a search for 128 among 64 and 192
// ends at 192 with null.
CStageMap* CStageMapRoot::SearchArea(u32 id) const {
  if (!_first) return nullptr;
  if (Forward(id)) {
    for (CStageMap* m = _first; m && m->_areaId <= id; m = m->_next) {
      if (m->_areaId == id) return m;
    }
  } else {
    for (CStageMap* m = _last; m && m->_areaId >= id; m = m->_prev) {
      if (m->_areaId == id) return m;
    }
  }
  return nullptr;
}

// Compares the pointer, not just the id. A map refused as a duplicate shares its id with a listed
// one, and must not pass for it.
int CStageMapRoot::CheckChain(CStageMap* map) const {
  if (!map || !_first) return 0;
  const u32 key = map->_areaId;
  if (Forward(key)) {
    for (CStageMap* m = _first; m && m->_areaId <= key; m = m->_next) {
      if (m == map) return 1;
    }
  } else {
    for (CStageMap* m = _last; m && m->_areaId >= key; m = m->_prev) {
      if (m == map) return 1;
    }
  }
  return 0;
}

// The membership test comes first because an unlisted map has no valid neighbours; unlinking it
// would overwrite _first and _last.
void CStageMapRoot::Remove(CStageMap* map) {
  if (!CheckChain(map)) return;
  if (map->_prev) map->_prev->_next = map->_next; else _first = map->_next;
  if (map->_next) map->_next->_prev = map->_prev; else _last = map->_prev;
  map->_prev = map->_next = nullptr;
  --_num;
}

void CStageMapRoot::AndStatusAll(u32 mask) {
  // _arrange needs no test, as Entry refuses a map without one.
  for (CStageMap* m = _first; m; m = m->_next) m->_arrange->AndStatusAll(mask);
}

void CStageMapRoot::OrStatusAll(u32 bits) {
  for (CStageMap* m = _first; m; m = m->_next) m->_arrange->OrStatusAll(bits);
}

// Forgets the maps without deleting them or resetting their own links.
void CStageMapRoot::Init() {
  _first = _last = nullptr;
  _num = 0;
}

MapArrange* stageMapSearchArea(u32 id) {
  CStageMap* m = _StageMapRoot.SearchArea(id);
  return m ? m->GetMap() : nullptr;
}

CStageArea* stageMapSearchManageTask(u32 id) {
  CStageMap* m = _StageMapRoot.SearchArea(id);
  return m ? m->GetTask() : nullptr;
}

// Only the low 16 bits select the area. An unknown area gives a null arrangement, which
// mapArrSearchElement answers with null.
MapElement* stageMapSearchElement(u32 id, u16 elementId) {
  return mapArrSearchElement(stageMapSearchArea(id & 0xFFFF), elementId);
}

// ---- the area task ----

void CStageArea::Clear() {
  _phase = AREA_PHASE_REQUEST_ARRANGE;
  _areaId = 0;
  _requestId = AREA_REQUEST_NONE;
  ResetSight();
}

void CStageArea::ResetSight() {
  _floorSightId = _objectSightId = 0;
  _floorSightPoint = kFarPoint;
  _objectSightPoint = kFarPoint;
}

// Packs stage, area and local into 5, 5 and 6 bits: 1, 2, 3 gives 2048 + 128 + 3 = 2179. The names
// must be built before the request that uses them.
CStageArea::CStageArea(TlTask* parent, u8 stage, u8 area, u8 local) : TlTask(parent) {
  Clear();
  _areaId = (u32{stage} & 31) << 11 | (u32{area} & 31) << 6 | (u32{local} & 63);
  BuildNames(stage, area, local);
  Request(&_arrangeImage, _names, kArrangeIdTemplate, AREA_PHASE_WAIT_ARRANGE);
}

// Takes over two images already in memory; the destructor frees them. The id is read only once the
// image has passed its check, and if it fails, LoadComplete refuses it again and ends in the error
// phase.
CStageArea::CStageArea(TlTask* parent, void* arrangeImage, void* packageImage) : TlTask(parent) {
  Clear();
  _arrangeImage = arrangeImage;
  _packageImage = packageImage;
  if (mapArrCheckImage(arrangeImage, GetHeapImageSize(arrangeImage))) {
    _areaId = mapArrCnkToMapArrange(arrangeImage)->areaId;
  }
  _phase = AREA_PHASE_COMPLETE;
  LoadComplete();
}

CStageArea::~CStageArea() {
  // Cleared first, so that nothing run by the deletions below reaches this area through id 0.
  if (_CurrentArea == this) _CurrentArea = nullptr;
  // The objects draw the package's models and stand on its collision images: they go first.
  while (TlTask* child = GetChild()) delete child;
  delete _package;
  delete _texLink;
  delete _map;
  // A file still loading would be written into this area after it is gone.
  for (void** image : {&_arrangeImage, &_packageImage})
    if (AbortFileLoadRequest(image)) *image = nullptr;
  // The package and the map point into these images, so the images are freed after them.
  if (_arrangeImage) FreeHeap(&_arrangeImage);
  if (_packageImage) FreeHeap(&_packageImage);
  if (_names) {
    void* block = _names;
    FreeHeap(&block);
  }
}

// One block holds both names, the package name starting at byte 15 behind the first terminator;
// freeing _names frees both. Without the block both stay null and Request falls back to the id
// names.
void CStageArea::BuildNames(u8 stage, u8 area, u8 local) {
  const u32 n1 = sizeof kArrangeTemplate, n2 = sizeof kPackageTemplate;
  void* block = nullptr;
  if (!GetHeap(&block, n1 + n2, 0) || !block) return;
  _names = static_cast<char*>(block);
  _packageName = _names + n1;
  std::memcpy(_names, kArrangeTemplate, n1);
  std::memcpy(_packageName, kPackageTemplate, n2);
  for (char* name : {_names, _packageName}) {
    // In "ma00_00_00" the digit pairs start at offsets 2, 5 and 8.
    _PrintNumUint32(name + 2, stage, 2);
    _PrintNumUint32(name + 5, area, 2);
    _PrintNumUint32(name + 8, local, 2);
  }
}

// Starts a load only when none is pending. The phase moves on in the next call, which finds the
// request id set; if the file service answered AREA_REQUEST_NONE, that call asks again instead.
void CStageArea::Request(void** image, const char* name, const char (&idTemplate)[12], TaskPhaseArea next) {
  if (_requestId != AREA_REQUEST_NONE) {
    _phase = next;
    return;
  }
  if (name) {
    _requestId = static_cast<u32>(FileLoadRequest(kAreaFolder, name, image));
    return;
  }
  char byId[sizeof idTemplate];
  _IdName(byId, idTemplate);
  _requestId = static_cast<u32>(FileLoadRequest(kStageFolder, byId, image));
}

// The id is cut to 16 bits, at most 65535, so five digits always suffice: 2179 gives "ma02179".
void CStageArea::_IdName(char (&out)[12], const char (&idTemplate)[12]) const {
  std::memcpy(out, idTemplate, sizeof out);
  _PrintNumUint32(out + 2, _areaId & 0xFFFF, 5);
}

void CStageArea::_SayRefused() const {
  if (_refused == AREA_FILE_NONE) return;
  const bool package = _refused == AREA_FILE_PACKAGE;
  char byId[sizeof kArrangeIdTemplate];
  _IdName(byId, package ? kPackageIdTemplate : kArrangeIdTemplate);
  const char* named = package ? _packageName : _names;
  FileRefusedPrint(named ? named : byId);
}

void CStageArea::Main() {
  switch (_phase) {
    case AREA_PHASE_REQUEST_ARRANGE:
      Request(&_arrangeImage, _names, kArrangeIdTemplate, AREA_PHASE_WAIT_ARRANGE);
      break;
    case AREA_PHASE_WAIT_ARRANGE:
      if (CheckFileLoadEnd(_requestId)) {
        // The id must be reset here, or the package request would take the finished load for its
        // own and never start.
        _requestId = AREA_REQUEST_NONE;
        _phase = AREA_PHASE_REQUEST_PACKAGE;
      }
      break;
    case AREA_PHASE_REQUEST_PACKAGE:
      Request(&_packageImage, _packageName, kPackageIdTemplate, AREA_PHASE_WAIT_PACKAGE);
      break;
    case AREA_PHASE_WAIT_PACKAGE:
      if (CheckFileLoadEnd(_requestId)) {
        _requestId = AREA_REQUEST_NONE;
        _phase = AREA_PHASE_COMPLETE;
        LoadComplete();
        _SayRefused();
      }
      break;
    default:
      break;
  }
}

// _refused is set before each check to the file under test, so an early return already names the
// culprit. Linking comes last, because it rewrites the arrangement in place.
int CStageArea::_CheckDataErr() {
  // A request that failed leaves its image null (the file service has said so).
  if (!_arrangeImage || !_packageImage) return 0;
  _refused = AREA_FILE_PACKAGE;
  if (!CheckContainerHeapImage(_packageImage)) return 0;
  _refused = AREA_FILE_ARRANGE;
  if (!mapArrCheckImage(_arrangeImage, GetHeapImageSize(_arrangeImage))) return 0;
  MapArrange* arrange = mapArrCnkToMapArrange(_arrangeImage);
  if (!arrange || arrange->areaId > 0xFFFF) return 0;
  // The local number is dropped on both sides before the comparison: 2179 becomes 2176. An area
  // with id 0 takes the id of the file instead.
  arrange->areaId &= ~kLocalBits;
  if (_areaId != 0) {
    _areaId &= ~kLocalBits;
    if (_areaId != arrange->areaId) return 0;
  } else {
    _areaId = arrange->areaId;
  }
  // From here a return of 0 for an area already listed counts as no failure in LoadComplete.
  _refused = AREA_FILE_NONE;
  if (_StageMapRoot.SearchArea(_areaId)) return 0;
  // Pointers that leave the body refuse the file.
  if (!mapArrFixAddress(_arrangeImage)) {
    _refused = AREA_FILE_ARRANGE;
    return 0;
  }
  return 1;
}

// Expects _phase to be AREA_PHASE_COMPLETE already and changes it only on failure. If the package
// fails, it and its texture link are deleted, while the images stay until the destructor.
void CStageArea::LoadComplete() {
  if (!_CheckDataErr()) {
    // A missing or refused file leaves the area unusable (an area already in the map list is not
    // a failure).
    if (_refused != AREA_FILE_NONE || !_arrangeImage || !_packageImage) NoteFileFailure();
    _phase = AREA_PHASE_DATA_ERROR;
    return;
  }
  _package = new TlMultiModelData;
  _texLink = new TlTextureNameFatLink;
  _package->SetTexFatLinkRoot(_texLink);
  int loaded;
  {
    // The braces limit this object to the Load call, so the package's name applies to that step
    // alone.
    const KdRefusalFile file(_packageName);
    loaded = _package->Load(_packageImage);
  }
  // A package of another kind loads as well: it must hold what the elements name in it.
  if (loaded && !mapArrPackageHolds(mapArrCnkToMapArrange(_arrangeImage), _package)) loaded = 0;
  if (!loaded) {
    _refused = AREA_FILE_PACKAGE;
    delete _package;
    delete _texLink;
    _package = nullptr;
    _texLink = nullptr;
    NoteFileFailure();
    _phase = AREA_PHASE_DATA_ERROR;
    return;
  }
  // Set before the elements are created, so a call with id 0 from a handler finds an area.
  if (!_CurrentArea) _CurrentArea = this;
  _map = new CStageMap(this, _arrangeImage, _package);
  _CallAction();
}

// Runs in two passes: the first counts nameless elements with a model or extra data, because
// CStageMultiObject takes that number when it is made. The second calls the handlers in file order
// and gives nameless elements to the shared object. A name without a table row is passed over.
void CStageArea::_CallAction() {
  MapArrange* arrange = _map ? _map->GetMap() : nullptr;
  if (!arrange) return;
  u32 nameless = 0;
  for (u32 i = 0; i < arrange->count; ++i) {
    const MapElement* e = &arrange->Elements()[i];
    const VdModel* model = nullptr;
    arrange->GetTextureModel(&model, e, 0);
    if (e->nameLength == 0 && (model || arrange->GetEtc(e, 0))) ++nameless;
  }
  // What the elements make from the data the arrangement holds is named by the arrangement's file.
  char byId[sizeof kArrangeIdTemplate];
  _IdName(byId, kArrangeIdTemplate);
  const KdRefusalFile file(_names ? _names : byId);
  CStageMultiObject* multi = nameless > 0 ? new CStageMultiObject(this, arrange, nameless) : nullptr;
  for (u32 i = 0; i < arrange->count; ++i) {
    MapElement* e = &arrange->Elements()[i];
    if (e->nameLength != 0) {
      const StageActionRow* row = actTblSearchAction(e->nameLength, e->name);
      if (row && row->handler) row->handler(this, arrange, e);
    } else if (multi) {
      multi->Entry(e);
    }
  }
  // Tested after the loop, since refusals are reported while the elements are being created.
  if (_elementsRefused != 0) {
    KdErrorPrint("%s: %u element(s) refused (damaged data); the area is loaded without them.", _names ? _names : byId,
                 _elementsRefused);
  }
  if (_packageRefused) {
    // The area keeps its phase and stays loaded; Main prints the package's name afterwards.
    _refused = AREA_FILE_PACKAGE;
    NoteFileFailure();
  }
}

// Climbs from the given task to the nearest area above it, the task itself included; without one,
// the report is dropped.
void StageAreaElementRefused(TlTask* parent) {
  for (TlTask* t = parent; t; t = t->GetParent()) {
    if (auto* area = dynamic_cast<CStageArea*>(t)) {
      area->ElementRefused();
      return;
    }
  }
}

void StageAreaPackageRefused(TlTask* parent) {
  for (TlTask* t = parent; t; t = t->GetParent()) {
    if (auto* area = dynamic_cast<CStageArea*>(t)) {
      area->PackageRefused();
      return;
    }
  }
}

// ---- fog and lights ----

void CStageArea::SetFogColor(const VdColor* colour) {
  if (!colour) return;
  _fogSet = 1;
  _fogColor = *colour;
  VdEnvSetFogColor(colour);
  SetScreenColor(colour->r, colour->g, colour->b);
}

// The area keeps fmin and fmax on the 0 to 255 scale, and GetFogParam returns them so; the
// renderer gets fractions, 51 becoming 0.2.
void CStageArea::SetFogParam(f32 fnear, f32 ffar, f32 fmin, f32 fmax) {
  _fogSet = 1;
  _fogParam[0] = fnear;
  _fogParam[1] = ffar;
  _fogParam[2] = fmin;
  _fogParam[3] = fmax;
  VdEnvSetFogParam(fnear, ffar, fmin / 255.0f, fmax / 255.0f);
}

int CStageArea::GetFogColor(VdColor* colour) const {
  if (_fogSet && colour) *colour = _fogColor;
  return _fogSet;
}

// Null outputs are skipped, so a caller may ask for single values. Nothing is written while no fog
// has been set.
int CStageArea::GetFogParam(f32* fnear, f32* ffar, f32* fmin, f32* fmax) const {
  if (_fogSet) {
    f32* out[] = {fnear, ffar, fmin, fmax};
    for (int i = 0; i < 4; ++i) {
      if (out[i]) *out[i] = _fogParam[i];
    }
  }
  return _fogSet;
}

// The direction is the up vector turned by the rotation, applied in the order Z, X, Y; another
// order gives another direction for the same angles. The values are stored even when no light is
// available to receive them.
void CStageArea::SetLightParallel(const KdRotation* rotation, const VdColor* colour) {
  if (!rotation || !colour) return;
  _parallelSet = 1;
  _parallelRotation = *rotation;
  _parallelColor = *colour;
  alignas(16) f32 m[16];
  KdMatrixUnit(m);
  KdMatrixRotateZ(m, rotation->z);
  KdMatrixRotateX(m, rotation->x);
  KdMatrixRotateY(m, rotation->y);
  const KdVector up{0.0f, 1.0f, 0.0f, 0.0f};
  KdVector dir;
  KdMatrixCalcVector(&dir, m, &up);
  VdColorReal c;
  c.SetARGB(colour->a / 255.0f, colour->r / 255.0f, colour->g / 255.0f, colour->b / 255.0f);
  VdEnv* env = VdEnvGet();
  VdLight* light = env ? env->GetLight(0) : nullptr;
  if (light) light->SetLightParallel(&dir, &c);
}

// Unlike the parallel light, the colour arrives as real numbers and is passed on unscaled.
void CStageArea::SetLightAmbient(const VdColorReal* colour, f32 intensity) {
  if (!colour) return;
  _ambientSet = 1;
  _ambientColor = *colour;
  _ambientIntensity = intensity;
  VdEnv* env = VdEnvGet();
  VdLight* light = env ? env->GetLightAmbient() : nullptr;
  if (light) light->SetLightAmbient(colour, intensity);
}

void stgAreaSetFogColor(const VdColor* colour, u32 id) {
  if (CStageArea* a = AreaOf(id)) a->SetFogColor(colour);
}

void stgAreaSetFogParam(f32 fnear, f32 ffar, f32 fmin, f32 fmax, u32 id) {
  if (CStageArea* a = AreaOf(id)) a->SetFogParam(fnear, ffar, fmin, fmax);
}

// Answers 0 both for an unknown area and for one whose fog was never set; the output is then left
// as it was.
int stgAreaGetFogColor(VdColor* colour, u32 id) {
  CStageArea* a = AreaOf(id);
  return a ? a->GetFogColor(colour) : 0;
}

int stgAreaGetFogParam(f32* fnear, f32* ffar, f32* fmin, f32* fmax, u32 id) {
  CStageArea* a = AreaOf(id);
  return a ? a->GetFogParam(fnear, ffar, fmin, fmax) : 0;
}

void stgAreaSetLightParallel(const KdRotation* rotation, const VdColor* colour, u32 id) {
  if (CStageArea* a = AreaOf(id)) a->SetLightParallel(rotation, colour);
}

void stgAreaSetLightAmbient(const VdColorReal* colour, f32 intensity, u32 id) {
  if (CStageArea* a = AreaOf(id)) a->SetLightAmbient(colour, intensity);
}
