// TEMPORARY scaffolding for the boss's own tests until the hair lands; removed then.
#include "game/enemies/ec380.h"
#include "game/enemies/ec380_hair.h"
#include "game/objects/enemy_base.h"
CEc380Hair::CEc380Hair(CEnemyBase*, TlMultiModelData*) {}
CEc380Hair::~CEc380Hair() = default;
void CEc380Hair::Main() {}
void CEc380Hair::Draw() {}
