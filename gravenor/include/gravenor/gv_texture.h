// The renderer's texture selection: the texture set, surface or single unit the next draws use,
// and the GS texture registers (GvTextureContext) a packet's texture block takes from it.
#pragma once
#include "gravenor/gv_packet.h"
#include "gravenor/gv_types.h"

class _vdTextureUnit;
class VdTexture;
struct GvModel;

// The unit's GS context with the renderer's mip-map L and K, and its palette's place when it has one.
void _gvTextureGetTextureUnitContext(GvTextureContext* ctx, const _vdTextureUnit* unit);

// Selection: a whole set (primitives), one surface of a set, one unit, or a model's set.
void GvTextureSetPrimitive(VdTexture* set);
void GvTextureSurfaceSet(VdTexture* set, int num);
void GvTextureUnitSet(_vdTextureUnit* unit);
void GvSetModelTexture(GvModel* model, VdTexture* set);
// A set that goes leaves the selection: a model drawn without a set of its own keeps the last
// selection, which would otherwise name the freed set of a deleted package.
void GvTextureForgetSet(const VdTexture* set);

// Context of texture `texid` of the selection; a zero context when it names nothing.
void GvTextureGetContext(GvTextureContext* ctx, int texid);
// Sets up texture `tex_id` (the set's unit, or the selected unit), queues its upload to the store
// buffer of `mode` and returns its context; a zero context when there is none or it cannot load.
void GvTextureGetContextPrimitive(GvTextureContext* ctx, unsigned tex_id, GvBufferMode mode);
