// Collision link lists: the collision world as kinds, each holding level lists sorted by level
// number, each holding the link nodes of the shapes entered there. Released nodes are freed by
// the second flush after their release; searches keep one resumable state.
#pragma once
#include "game/collision/col_data.h"

// Collision kinds.
enum : u32 {
  COL_KIND_GROUND = 0,
  COL_KIND_FLOOR = 1,
  COL_KIND_WALL = 2,
  COL_KIND_CEILING = 3,
  COL_KIND_EFFECT_GROUND = 4,
  COL_KIND_AREA = 5,
  COL_KIND_CAMERA_WALL = 6,
  COL_KIND_BODY = 7,
  COL_KIND_ATTACK = 8,
  COL_KIND_HIT = 9,
  COL_KIND_APPROACH = 10,
  COL_KIND_NUM = 11,
};

// Link flags and owner types.
inline constexpr u16 COL_LINK_DISABLE = 0x0001;
inline constexpr u16 COL_LINK_MOVING = 0x0002;
inline constexpr u16 COL_LINK_RELEASED = 0x8000;
enum : u16 { COL_OWNER_NONE = 0, COL_OWNER_STAGE_OBJECT = 1, COL_OWNER_CHARACTER = 2 };

struct ColLinkData {
  u32 kind;
  u32 level;
  ColLinkData* prev;
  ColLinkData* next;
  KdPoint position;
  KdScale scale;
  KdRotation rotation;
  u16 flags;
  u16 ownerType;
  u32 ownerWord;
  ColData* shortcut;
  ColData* data;
  void* owner;
};

struct ColLinkLevel {
  u32 kind;
  u32 level;
  ColLinkLevel* prev;
  ColLinkLevel* next;
  ColLinkData* first;
  ColLinkData* last;
  s32 count;
  u32 spare;
};

struct ColLinkKind {
  u32 kind;
  ColLinkLevel* first;
  ColLinkLevel* last;
  s32 count;
};

struct ColStackList;

void colLinkInit();
ColLinkKind* colLinkCreateKind(int n);
ColLinkKind* colLinkSearchKind(u32 kind);
ColLinkLevel* colLinkSearchLevel(ColLinkKind* kind, u32 level);
ColLinkData* colLinkCreateData(u32 kind, u32 level, ColData* data);
int colLinkEntryReleaseData(ColLinkData* link);
void colLinkFlushDeleteBuffer();
void colLinkDeleteKindAll();
int colLinkReleaseKind();
int colLinkCheckExistenceKindData(u32 kind);
// Nodes linked into the world.
s32 colLinkGetLinkCount();

ColLinkData* colLinkGetTmpLine();
ColLinkData* colLinkGetTmpSphere();
ColLinkData* colLinkGetTmpData();

// Where the resumable search stands: the level and node of the last hit, with the nodes and levels
// left to scan counting the hit ones.
struct ColLinkSearchState {
  ColLinkLevel* level;
  ColLinkData* node;
  s32 nodesLeft;
  s32 levelsLeft;
};
ColLinkSearchState colLinkGetSearchState();
void colLinkSetSearchState(const ColLinkSearchState& state);

ColLinkData* colLinkCheckKindLevel(u32 kind, u32 level, ColLinkData* query);
ColLinkData* colLinkCheckKindLevelContinue(u32 kind, u32 level, ColLinkData* query);
ColLinkData* colLinkCheckKind(u32 kind, ColLinkData* query);
ColLinkData* colLinkCheckKindContinue(u32 kind, ColLinkData* query);
ColLinkData* colLinkCheckPointKind(u32 kind, const KdPoint* point);
ColLinkData* colLinkCheckPointKindContinue(u32 kind, const KdPoint* point);
ColLinkData* colLinkCheckKindLevelP_O(u32 kind, u32 level, const KdPoint* point);
ColLinkData* colLinkCheckKindLevelP_OContinue(u32 kind, u32 level, const KdPoint* point);
ColLinkData* colLinkCheckKindP_O(u32 kind, const KdPoint* point);
ColLinkData* colLinkCheckKindP_OContinue(u32 kind, const KdPoint* point);
int colLinkCheckStackKindLevel(u32 kind, u32 level, const KdCollisionSphere* sphere, ColStackList* list);
