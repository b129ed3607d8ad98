// The front end's card screens under test: the game started over a boot disc whose volume holds
// the icon archive, the message window's pictures and the message texts (but no sound bank), a card folder in
// a temporary root, a pad the test presses, and a driver that answers the message window's
// notices and questions from a script while recording every message shown.
#pragma once
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "game/frontend/memory_card.h"
#include "iop/libmc.h"
#include "support/formats/archive_builder.h"
#include "support/formats/model_package_builder.h"
#include "support/formats/texture_container_builder.h"
#include "support/game/stage_run.h"

namespace gametest {

// Icon file contents in the archive, by entry.
inline fixture::ByteVec IconBytes(int i, size_t size) { return fixture::ByteVec(size, static_cast<u8>('N' + i)); }
inline constexpr size_t kIconSizes[3] = {300, 200, 100};

// The message window's picture: one 512 x 256 surface in a single colour (pure green), so that
// whatever cell the window draws shows in that colour.
inline constexpr u32 kWindowColour = 0x00FF00;
// `texture` replaces the picture's texture container.
inline fixture::ByteVec WindowPictures(const fixture::ByteVec* texture = nullptr) {
  fixture::ModelPackage p;
  const texfix::PvrFile surface = texfix::Native8(512, 256, {{0, 255, 0, 0x80}}, std::vector<u8>(512 * 256, 0));
  p.textures = std::vector<fixture::ByteVec>{texture ? *texture : texfix::VtexContainer({texfix::VtsfChunk(surface)})};
  bdafix::Archive archive;
  archive.Stored("sysmes.tlx", fixture::BuildModelPackage(p));
  return archive.Build();
}

// `window_archive` replaces the message window's picture archive.
inline bootfix::BootDisc CardDisc(bool icons = true, bool pictures = true, const fixture::ByteVec* window_archive = nullptr) {
  bootfix::BootDisc disc;
  if (pictures) {
    const fixture::ByteVec window = window_archive ? *window_archive : WindowPictures();
    disc.volume_files.emplace_back("sysmes.bda", std::vector<unsigned char>(window.begin(), window.end()));
  }
  bdafix::Archive archive;
  archive.Stored("icon_NOR.ico", IconBytes(0, kIconSizes[0]));
  archive.Stored("icon_COP.ico", IconBytes(1, kIconSizes[1]));
  archive.Stored("icon_DEL.ico", IconBytes(2, kIconSizes[2]));
  fixture::ByteVec image = archive.Build();
  if (icons) disc.volume_files.emplace_back("saveicon.bda", std::vector<unsigned char>(image.begin(), image.end()));
  disc.omit_resources.push_back("sysmes_e.sot");
  fixture::ByteVec texts = sotfix::Table({{'E', 1, "Yes"},
                                          {'E', 2000000 + 0x50, "text E"},
                                          {'G', 2000000 + 0x50, "text G"},
                                          {'E', 2000000 + 0x52, "notice E"}});
  disc.volume_files.emplace_back("sysmes_e.sot", std::vector<unsigned char>(texts.begin(), texts.end()));
  return disc;
}

// A card root folder with a card in port 0 (made before the game starts its card library).
class CardRoot {
 public:
  explicit CardRoot(bool formatted = true) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "card_screen_XXXXXX").string();
    if (::mkdtemp(tmpl.data()) != nullptr) root_ = tmpl;
    iop::McReset();
    iop::McSetRoot(root_);
    EXPECT_TRUE(iop::McCreateCard(0, formatted));
  }
  ~CardRoot() {
    iop::McSetTrace(nullptr);
    iop::McReset();
    iop::McSetRoot("");
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  CardRoot(const CardRoot&) = delete;
  CardRoot& operator=(const CardRoot&) = delete;
  const std::string& root() const { return root_; }
  std::string Data(const std::string& rel) const { return root_ + "/port0/data/" + rel; }

 private:
  std::string root_;
};

enum class Answer { kOk, kYes, kNo, kNone };

class CardScreen {
 public:
  // The game's start resets the stand-in's input: the pad goes in after it.
  explicit CardScreen(bool formatted = true, bool icons = true, bool pictures = true,
                      const fixture::ByteVec* window_archive = nullptr)
      : card(formatted), run(CardDisc(icons, pictures, window_archive)) {
    iop::SetInputSource(&pad);
  }

  // Taps buttons for one frame, then one frame released.
  void Tap(u32 buttons) {
    pad.buttons = buttons;
    run.Frame();
    pad.buttons = 0;
    run.Frame();
  }
  // Answers a shown message: OK, or moves the cursor to yes or no and confirms.
  void Reply(SysMsgWindow* w, Answer a) {
    if (a == Answer::kNone) return;
    if (a != Answer::kOk) {
      const bool on_yes = w->CheckUserStatus(SYSMSG_ON_YES) != 0;
      if (on_yes != (a == Answer::kYes)) Tap(iop::kPadLeft);
    }
    Tap(iop::kPadCircle);
  }
  // Runs frames until `task` is gone or `limit` frames have run, recording each message as it
  // opens and answering it: the script's next answer for that word (or its action), else OK for
  // a notice and nothing for the rest. Answers whether the task ended.
  bool Drive(MemoryCardAccessor* task, u32 limit) {
    testing::internal::CaptureStdout();
    const bool ended = DriveQuietly(task, limit);
    output += testing::internal::GetCapturedStdout();
    return ended;
  }
  bool DriveQuietly(MemoryCardAccessor* task, u32 limit) {
    const u32 id = task->GetId();
    SysMsgWindow* w = task->GetWindow();
    u32 seen = w->GetRequestCount();
    for (u32 i = 0; i < limit; ++i) {
      run.Frame();
      if (!run.root()->Search(id, run.root())) return true;
      if (each_frame) each_frame(w);
      if (w->GetRequestCount() == seen || w->GetPhase() != SYSMSG_PHASE_WAIT) continue;
      seen = w->GetRequestCount();
      const u32 word = w->GetMessage();
      shown.push_back(word);
      auto action = actions.find(word);
      if (action != actions.end()) {
        auto act = action->second;
        actions.erase(action);
        act();
        continue;
      }
      auto& queue = answers[word];
      Answer a = word & SYSMSG_NOTICE ? Answer::kOk : Answer::kNone;
      if (!queue.empty()) {
        a = queue.front();
        queue.erase(queue.begin());
      }
      Reply(w, a);
    }
    return false;
  }

  CardRoot card;
  HeldPad pad;
  StageRun run;
  std::map<u32, std::vector<Answer>> answers;
  std::map<u32, std::function<void()>> actions;  // done once, in place of an answer
  std::vector<u32> shown;
  std::string output;  // printed while driven
  std::function<void(SysMsgWindow*)> each_frame;  // after each frame while the task lives
};

}  // namespace gametest
