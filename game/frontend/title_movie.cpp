// The title movie.
#include "game/frontend/top_screens.h"

TitleMovie::TitleMovie(TlTask* parent) : SeamTask(parent, "TitleMovie", kTitleMovieFrames) {}
