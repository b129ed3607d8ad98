// SIF stand-in: RPC binding and calls, DMA into IOP memory with the full-queue refusal, module
// start, stop and unload, and the SPU2 remote calls.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "iop/libsdr.h"
#include "iop/sif.h"

namespace {

// Context for EchoServer, handed over through ctx. The reply is kept here rather than on the
// server's stack, so the returned pointer stays valid, and calls tells a refused request from one
// that was served.
struct Echo {
  s32 reply[4] = {};
  int calls = 0;
};

void* EchoServer(u32 fno, void* data, int size, void* ctx) {
  auto* e = static_cast<Echo*>(ctx);
  ++e->calls;
  // Mixes function number and size into one word: function 5 with 16 bytes gives 5 * 100 + 16 =
  // 516.
  e->reply[0] = static_cast<s32>(fno) * 100 + size;
  // Reads one word of the request, so a caller must send at least four bytes.
  std::memcpy(&e->reply[1], data, 4);
  return e->reply;
}

class SifTest : public ::testing::Test {
 protected:
  // Servers are registered with pointers to echo_ and server_buffer_, which die with the fixture,
  // so the reset runs on both sides of each test.
  void SetUp() override { iop::SifReset(); }
  void TearDown() override { iop::SifReset(); }
  Echo echo_;
  s32 server_buffer_[16] = {};
};

TEST_F(SifTest, BindFindsOnlyRegisteredServersAndCallsCopyBothWays) {
  sceSifClientData cd{};
  EXPECT_LT(sceSifBindRpc(&cd, 0x1234, 0), 0);  // no module offers it
  ASSERT_TRUE(iop::RegisterRpcServer(0x1234, EchoServer, server_buffer_, sizeof server_buffer_, &echo_));
  // A second registration under the same id is refused, even with identical arguments.
  EXPECT_FALSE(iop::RegisterRpcServer(0x1234, EchoServer, server_buffer_, sizeof server_buffer_, &echo_));
  ASSERT_EQ(sceSifBindRpc(&cd, 0x1234, 0), 0);
  ASSERT_NE(cd.serve, nullptr);
  s32 send[4] = {77, 0, 0, 0};
  s32 recv[2] = {};
  // Only 8 of the reply's 16 bytes are asked for, so recv takes reply[0] and reply[1].
  EXPECT_EQ(sceSifCallRpc(&cd, 5, 0, send, 16, recv, 8, nullptr, nullptr), 0);
  EXPECT_EQ(recv[0], 516);
  EXPECT_EQ(recv[1], 77);
  // More than the server's buffer holds is refused, not written past it.
  s32 big[32] = {};
  // big is 128 bytes against the 64 of server_buffer_.
  EXPECT_LT(sceSifCallRpc(&cd, 5, 0, big, sizeof big, recv, 8, nullptr, nullptr), 0);
}

TEST_F(SifTest, InjectedBindAndCallFailures) {
  ASSERT_TRUE(iop::RegisterRpcServer(0x2000, EchoServer, server_buffer_, sizeof server_buffer_, &echo_));
  sceSifClientData cd{};
  // A server that is not ready still makes the bind return 0; only the null serve shows it. A
  // client therefore has to test serve and bind again, here succeeding at the third try.
  iop::SifInjectBindNotReady(2);
  EXPECT_EQ(sceSifBindRpc(&cd, 0x2000, 0), 0);
  EXPECT_EQ(cd.serve, nullptr);
  EXPECT_EQ(sceSifBindRpc(&cd, 0x2000, 0), 0);
  EXPECT_EQ(cd.serve, nullptr);
  EXPECT_EQ(sceSifBindRpc(&cd, 0x2000, 0), 0);
  EXPECT_NE(cd.serve, nullptr);
  // One refusal for this server: the call fails before EchoServer runs, so the count stays 0, and
  // the next call goes through.
  iop::SifInjectRpcRefusal(1, 0x2000);
  s32 buf[4] = {};
  EXPECT_LT(sceSifCallRpc(&cd, 1, 0, buf, 16, buf, 16, nullptr, nullptr), 0);
  EXPECT_EQ(echo_.calls, 0);
  EXPECT_EQ(sceSifCallRpc(&cd, 1, 0, buf, 16, buf, 16, nullptr, nullptr), 0);
  // Unlike the not-ready case, this failure shows in the return value.
  iop::SifInjectBindFailure(1);
  EXPECT_LT(sceSifBindRpc(&cd, 0x2000, 0), 0);
  // A removed server no longer answers an old binding.
  iop::RemoveRpcServer(0x2000);
  EXPECT_LT(sceSifCallRpc(&cd, 1, 0, buf, 16, buf, 16, nullptr, nullptr), 0);
}

struct Arrivals {
  std::vector<u32> seen;
};

TEST_F(SifTest, DmaLandsInIopMemoryAndRefusesFullQueueAndOutOfRange) {
  u32 dst = iop::IopAlloc(64, 64);
  ASSERT_NE(dst, 0u);
  Arrivals arrivals;
  // The lambda captures nothing, so the Arrivals object travels as the context pointer.
  iop::WatchDma(dst, 64, [](u32 a, u32, void* ctx) { static_cast<Arrivals*>(ctx)->seen.push_back(a); }, &arrivals);
  std::vector<u8> src(64);
  for (u32 i = 0; i < 64; ++i) src[i] = static_cast<u8>(i * 3);
  sceSifDmaData d{ee::Addr(src.data()), dst, 64, 0};
  u32 id = sceSifSetDma(&d, 1);
  ASSERT_NE(id, 0u);
  // A negative status means the transfer is over, so the bytes can be compared at once.
  EXPECT_LT(sceSifDmaStat(id), 0);
  EXPECT_EQ(std::memcmp(iop::IopMemory(dst, 64), src.data(), 64), 0);
  EXPECT_EQ(arrivals.seen, std::vector<u32>{dst});

  iop::SifInjectDmaQueueFull(1, dst);
  // The byte was 0 at the first transfer, so 0xEE in IOP memory would prove that the refused one
  // had moved data.
  src[0] = 0xEE;
  EXPECT_EQ(sceSifSetDma(&d, 1), 0u);
  EXPECT_NE(iop::IopMemory(dst, 1)[0], 0xEE);  // nothing moved
  EXPECT_EQ(arrivals.seen.size(), 1u);
  EXPECT_NE(sceSifSetDma(&d, 1), 0u);
  EXPECT_EQ(iop::IopMemory(dst, 1)[0], 0xEE);

  // Starts 32 bytes before the end of IOP memory and is 64 long, so half of it would fall outside.
  sceSifDmaData past{ee::Addr(src.data()), iop::kIopMemorySize - 32, 64, 0};
  EXPECT_EQ(sceSifSetDma(&past, 1), 0u);
  EXPECT_EQ(iop::IopMemory(iop::kIopMemorySize - 32, 64), nullptr);
}

// Globals, because the module entry points receive no context pointer.
int g_starts = 0, g_stops = 0;

TEST_F(SifTest, ModulesStartStopAndUnloadById) {
  g_starts = g_stops = 0;  // the counts outlive a repeated run
  iop::ServiceModule m{"testmod", [](int, int, const char*) { ++g_starts; return 0; },
                       [](int, int, const char*) { ++g_stops; return 7; }};
  iop::RegisterServiceModule(m);
  EXPECT_LT(iop::StartServiceModule("nosuch", 0, nullptr, nullptr), 0);
  int id = iop::StartServiceModule("testmod", 0, nullptr, nullptr);
  ASSERT_GT(id, 0);
  EXPECT_TRUE(iop::ModuleRunning(id));
  int result = 0;
  // The call returns the module id; the stop function's own 7 comes back through result.
  EXPECT_EQ(sceSifStopModule(id, 0, nullptr, &result), id);
  EXPECT_EQ(result, 7);
  EXPECT_EQ(sceSifUnloadModule(id), id);
  EXPECT_FALSE(iop::ModuleRunning(id));
  // After the unload the id is dead for both unload and stop.
  EXPECT_LT(sceSifUnloadModule(id), 0);
  EXPECT_LT(sceSifStopModule(id, 0, nullptr, &result), 0);
  EXPECT_EQ(g_starts, 1);
  EXPECT_EQ(g_stops, 1);
}

TEST(SdRemote, CoreParametersAndAttributes) {
  iop::SpuReset();
  EXPECT_EQ(sceSdRemote(1, rSdSetParam, 0x981, 0x1234), -1);  // remote channel not opened
  sceSdRemoteInit();
  EXPECT_EQ(sceSdRemote(1, rSdInit, 0), 0);
  // The checks below show where each number lands: 0x981 is the left master volume of core 1,
  // 0xA80 the right one of core 0, and 0x801 the mix register of core 1.
  EXPECT_EQ(sceSdRemote(1, rSdSetParam, 0x981, 0x1234), 0);
  EXPECT_EQ(sceSdRemote(1, rSdSetParam, 0xA80, 0x3FFF), 0);
  EXPECT_EQ(sceSdRemote(1, rSdSetParam, 0x801, 0xFFFC), 0);
  EXPECT_EQ(sceSdRemote(1, rSdSetCoreAttr, 10, 0x800), 0);
  EXPECT_EQ(sceSdRemote(1, 0x9999, 0, 0), -1);
  EXPECT_EQ(iop::SpuCoreParam(1, SD_P_MVOLL), 0x1234);
  EXPECT_EQ(iop::SpuCoreParam(0, SD_P_MVOLR), 0x3FFF);
  EXPECT_EQ(iop::SpuCoreParam(1, SD_P_MMIX), 0xFFFC);
  EXPECT_EQ(iop::SpuCoreAttr(0, SD_C_SPDIF_MODE), 0x800);
  // Seven sceSdRemote calls were made, so the log also holds the two that returned -1.
  EXPECT_EQ(iop::SdRemoteLog().size(), 7u);
  EXPECT_EQ(iop::SpuMemory(iop::kSpuMemorySize - 4, 8), nullptr);
  iop::SpuReset();
}

}  // namespace
