// Action-script tests: a heap large enough for the largest script, the resource cache cleared
// around each test, the resource table's words restored, and a builder of float scripts.
#pragma once
#include <initializer_list>
#include <vector>

#include "game/enemies/actionscript/ea_resource.h"
#include "game/game_fixture.h"

// Records written as (wait, command number, arguments); End() closes the script.
class ScriptBuilder {
 public:
  ScriptBuilder& R(f32 wait, s32 n, std::initializer_list<f32> args = {}) {
    f.push_back(wait);
    f.push_back(static_cast<f32>(EA_OPCODE_BASE + n));
    f.insert(f.end(), args.begin(), args.end());
    return *this;
  }
  ScriptBuilder& End(f32 wait = 0) { return R(wait, EA_COM_END); }
  const f32* data() const { return f.data(); }
  std::vector<f32> f;
};

class EaScriptTest : public GameHeapTest {
 public:
  void SetUp() override {
    GameHeapTest::SetUp();
    // 4,097 command entries need more than the usual test heap.
    gameSystem->_ExitHeap();
    gameSystem->_InitHeap(0x30000, kTestSmallHeap);
    for (int i = 0; i < EA_RSC_LIST_WORDS; ++i) saved_[i] = TbEaRscGenList[i];
    EaMa1ActRsc_Init();
  }
  void TearDown() override {
    EaMa1ActRsc_Exit();
    for (int i = 0; i < EA_RSC_LIST_WORDS; ++i) TbEaRscGenList[i] = saved_[i];
    GameHeapTest::TearDown();
  }
  u32 HeapGets() { return Large().CheckGetCnt() + Small().CheckGetCnt(); }
  u32 HeapUse() { return Large().GetUseSpace() + Small().GetUseSpace(); }

 private:
  const StEaRscGenInf* saved_[EA_RSC_LIST_WORDS] = {};
};
