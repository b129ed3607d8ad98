// Draw plug-ins: the table that maps a model's draw type to the VU1 programs drawing its nodes,
// with the default plug-in and the game's plug-ins 10 and 11.
#include "gravenor/gv_model.h"
#include "gravenor/gv_vucode.h"
#include "kaldo/kd_error.h"

// Finds the VU1 program for a model's nodes in two steps: the draw type selects a plug-in, then
// vertex format and clipping index its program arrays. GvmInitPlugin has to run before further
// plug-ins are added, because it empties the table. Both select functions share the remembered
// choice in _current_plugin.
const GvmPluginEntry _default_plugin = {
    1,
    0,
    &_gvmDrawReInit,
    &_gvmDrawTerminate,
    {nullptr, &_gvmDraw_VNPCT_N_Enter, &_gvmDraw_VNPT_N_Enter, &_gvmDraw_VPCT_N_Enter, &_gvmDraw_VPT_N_Enter},
    {nullptr, &_gvmDraw_VNPCT_C_Enter, &_gvmDraw_VNPT_C_Enter, &_gvmDraw_VPCT_C_Enter, &_gvmDraw_VPT_C_Enter},
};

// Only index 3 (VPCT) has programs; the other formats stay null.
const GvmPluginEntry GvmPlugin_10 = {
    10, 0, &_gvmDrawReInit, &_gvmDrawTerminate,
    {nullptr, nullptr, nullptr, &_gvmDrawEnter_VPCT_N_10}, {nullptr, nullptr, nullptr, &_gvmDrawEnter_VPCT_C_10},
};

const GvmPluginEntry GvmPlugin_11 = {
    11, 0, &_gvmDrawReInit, &_gvmDrawTerminate,
    {nullptr, nullptr, nullptr, &_gvmDrawEnter_VPCT_N_11}, {nullptr, nullptr, nullptr, &_gvmDrawEnter_VPCT_C_11},
};

GvmPluginSlot _entry_table[GV_PLUGIN_SLOTS];

namespace {
const GvmPluginEntry* _current_plugin = &_default_plugin;
}  // namespace

void GvmInitPlugin() {
  for (GvmPluginSlot& s : _entry_table) s = GvmPluginSlot{0, nullptr};
  GvmAddPlugin(&_default_plugin);
  _current_plugin = &_default_plugin;
}

// Takes the first free slot, or returns 0 when the table is full. The slot keeps the pointer, so
// the entry must outlive it; duplicate types are not rejected.
int GvmAddPlugin(const GvmPluginEntry* entry) {
  for (GvmPluginSlot& s : _entry_table) {
    if (s.entry != nullptr) continue;
    s = GvmPluginSlot{entry->type_id, entry};
    return 1;
  }
  return 0;
}

const GvmPluginEntry* GvmSelectPlugin(unsigned type_id) {
  if (type_id == 0) return _current_plugin = &_default_plugin;
  // Repeating the current type skips the table search.
  if (_current_plugin->type_id == type_id) return _current_plugin;
  for (const GvmPluginSlot& s : _entry_table) {
    if (s.entry != nullptr && s.type_id == type_id) return _current_plugin = s.entry;
  }
  // An unregistered type falls back to the default, so callers still get a plug-in.
  KdErrorPrint("GV: Plugin not found.");
  return _current_plugin = &_default_plugin;
}

const GvmPluginEntry* GvmSelectModelPlugin(const GvModel* model) {
  // Below version 2, draw_type is not read.
  if (GvModelVersion(model) >= 2) return GvmSelectPlugin(model->draw_type);
  return _current_plugin = &_default_plugin;
}

const void* GvmGetBodyProgram(const GvmPluginEntry* plugin, u32 system_flag, int clip) {
  const u32 format = GvTreeVertexFormat(system_flag);
  // A format beyond the arrays is one no plug-in supports.
  if (format >= GV_PLUGIN_FORMATS) return nullptr;
  // Can still be null, as for format 1 with plug-in 10.
  return clip ? plugin->code_clip[format] : plugin->code_noclip[format];
}
