// Events under test: the game started over a boot disc (the event's files in its volume) with a
// test root in place of the program's screens; the event controller is booted under that root as
// the game sequence boots it, and error reports are collected.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/effect_cont.h"
#include "game/game_access.h"
#include "game/game_system.h"
#include "game/junk_link.h"
#include "game/sequence/event_action.h"
#include "kaldo/kd_error.h"
#include "support/formats/arrange_builder.h"
#include "support/formats/effect_sequence_builder.h"
#include "support/formats/event_script_builder.h"
#include "support/formats/model_package_builder.h"
#include "support/formats/texture_container_builder.h"
#include "support/game/stage_run.h"
#include "tl/effect_fixture.h"

namespace eventtest {

using fixture::ByteVec;
using Files = std::vector<std::pair<std::string, ByteVec>>;

// The event package: no models, one texture (the extra texture) of one 16 x 16 surface in `rgb`.
inline ByteVec EventPackage(u8 r = 255, u8 g = 0, u8 b = 0) {
  fixture::ModelPackage p;
  const texfix::PvrFile surface = texfix::Native8(16, 16, {{r, g, b, 0x80}}, std::vector<u8>(256, 0));
  p.textures = std::vector<ByteVec>{texfix::VtexContainer({texfix::VtsfChunk(surface)})};
  return fixture::BuildModelPackage(p);
}

// The event arrangement: one actor element 4001 named "EventObject".
inline ByteVec EventArrangement() {
  fixture::ArrElementSpec e;
  e.id = 4001;
  e.name = "EventObject";
  return fixture::ArrangeImage(3 << 11 | 1 << 6, {e});
}

// An effect data file holding one sequence filed under `id`, drawing a model source.
inline ByteVec EffectFile(u32 id) {
  fixture::EffectSequence s;
  s.id = id;
  fixture::SmallEffectRecord record;
  record.local_id = 1;
  record.info.birth_interval = 1;
  s.records = {record};
  fixture::EffectRecord effect;
  effect.tle_id = 7;
  effect.sse_no = 1;
  s.lists.push_back(fixture::SequenceList::Effect(effect));
  fixture::GraphicSource g;
  g.id = 7;
  g.models = {tltest::Model()};
  return fixture::BuildEffectData({fixture::BuildEffectSequence(s)}, std::vector<ByteVec>{fixture::BuildGraphicSource(g)});
}

// Live effect handles of the event's effect group.
inline int LiveEventEffects() {
  int n = 0;
  for (JunkChain* c = gameSystem->GetEffectCont(1)->HandleList()->GetFirst(); c; c = c->GetNext()) {
    n += c->CheckSubstance() != 0;
  }
  return n;
}

class EventRun : public testing::Test {
 protected:
  void TearDown() override {
    run_.reset();
    _kdErrorSystemInit();
  }
  static std::string& Errors() {
    static std::string text;
    return text;
  }
  // Starts the game over a disc holding the files; false when it could not start.
  bool Start(const Files& files = {}) {
    bootfix::BootDisc disc;
    disc.volume_files = files;
    run_ = std::make_unique<gametest::StageRun>(disc);
    if (!run_->started()) return false;
    Errors().clear();
    Errors().reserve(4096);
    _kdErrorSetOutputMask(KD_ERROR_OUTPUT_USER);
    _kdErrorSetUserOutput([](const char* text) { Errors() += text; });
    return true;
  }
  // Boots the controller over a heap copy of the script.
  int BootImage(const ByteVec& bytes, s16 stage = 3, s16 area = 1, s16 event = 2) {
    void* block = nullptr;
    if (!GetHeap(&block, static_cast<u32>(bytes.size()), 0) || !block) return 0;
    std::memcpy(block, bytes.data(), bytes.size());
    return Set_EactBooter(run_->root(), block, stage, area, event);
  }
  static EventActionCtrl* Ctrl() { return GetEventActionCtrlToSystem(); }
  bool RunUntilReady(u32 limit = 60) {
    return run_->RunUntil([] { return Ctrl() && Ctrl()->CheckReady(); }, limit);
  }
  // The event task of event i, in table order.
  static EventAction* Event(u32 i) {
    if (!Ctrl()) return nullptr;
    for (TlTask* t = Ctrl()->GetChild(); t; t = t->GetNext()) {
      if (auto* e = dynamic_cast<EventAction*>(t)) {
        if (i-- == 0) return e;
      }
    }
    return nullptr;
  }
  void Frame() { run_->Frame(); }
  void Frames(u32 n) {
    for (u32 i = 0; i < n; ++i) Frame();
  }
  // Runs the game sequence's order over the registered controller: start the first event, wait
  // while it exists (at most `limit` frames), then purge. Answers whether no event exists at the end.
  bool PlayThrough(u32 limit = 200) {
    ExecuteEventActionId(0xFFFFFFFFu);
    const bool ended = run_->RunUntil([] { return CheckExistCurrentEvent() == 0; }, limit);
    PargeEventActionCtrlToSystem();
    Frames(6);
    return ended;
  }
  // Lines of the error output that contain `text`.
  static int Reported(const std::string& text) {
    int n = 0;
    for (size_t at = Errors().find(text); at != std::string::npos; at = Errors().find(text, at + 1)) ++n;
    return n;
  }

  std::unique_ptr<gametest::StageRun> run_;
};

}  // namespace eventtest
