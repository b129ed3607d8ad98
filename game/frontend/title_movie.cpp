// The title movie: picks the attract, game-over or clear movie from the game status and plays it;
// START stops it once it plays, or once the start-up time has passed.
#include "game/frontend/top_screens.h"
#include "game/frontend/vd_player.h"
#include "game/game_access.h"
#include "game/game_pad.h"
#include "veldra/vd_camera.h"

namespace {
// Chooses a movie from the game status, plays it in a child task and ends itself once that child
// is gone. The constructor saves the screen's aspect and sets it to 1 by 1, and the destructor
// puts the saved pair back. While watching, Main looks the child up by id on each call instead of
// trusting the stored pointer, since the movie task may already have ended.
constexpr u32 kStatusAttract = 0x8000000;
constexpr u32 kStatusGameOver = 0x40000000;
constexpr f32 kAttractLetterbox = 48.0f;
enum : s32 { kChoose = 0, kWatch = 100, kEnd = 1000 };
}  // namespace

TitleMovie::TitleMovie(TlTask* parent) : TlTask(parent) {
  if (VdScreen* screen = GetGameScreen()) {
    screen->GetAspect(&_aspect[0], &_aspect[1]);
    screen->SetAspect(1.0f, 1.0f);
  }
}

TitleMovie::~TitleMovie() {
  if (VdScreen* screen = GetGameScreen()) screen->SetAspect(_aspect[0], _aspect[1]);
}

void TitleMovie::Main() {
  switch (_state) {
    case kChoose: {
      const char* file = "clear.sfd";
      f32 y = 0.0f;
      if (CheckGameStatus(kStatusAttract)) {
        // Attract runs alternate: an even loop count plays 0010.sfd lowered by 48, an odd one
        // plays 0011.sfd at the top.
        if (GetDemoLoopCount() & 1) {
          file = "0011.sfd";
        } else {
          file = "0010.sfd";
          y = kAttractLetterbox;
        }
        IncDemoLoopCount();
      } else if (CheckGameStatus(kStatusGameOver)) {
        file = "gameover.sfd";
      }
      _movie = new movieTask(this, file, 0, 0.0f, y);
      _movie_id = _movie->GetId();
      _state = kWatch;
      break;
    }
    case kWatch: {
      if (_startup > 0) --_startup;
      auto* movie = static_cast<movieTask*>(Search(_movie_id, nullptr));
      if (!movie) {
        _state = kEnd;
      } else if (movie->CheckStatus(MOVIE_STATUS_END)) {
        movie->SetCmd(0);
        _state = kEnd;
      } else if (CheckPadSTART(0) && (movie->CheckStatus(MOVIE_STATUS_PLAYING) || _startup == 0)) {
        movie->SetCmd(0);
        _state = kEnd;
      }
      break;
    }
    case kEnd:
      if (!Search(_movie_id, nullptr)) Kill();
      break;
    default: break;
  }
}
