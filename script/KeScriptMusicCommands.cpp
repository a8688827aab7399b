// Music.
#include "audio/KeMusic.h"
#include "script/KeScriptBinding.h"

namespace
{
using Int = KeArgInt;
using Str = KeArgStr;
using NumInt = KeArgNumInt;

// Lets a script load into an id that is already taken. The file comes first and the id second, the
// order in which the row below reads them.
void loadMusic(const char* file, int id)
{
    // The old music goes before the new file is tried, so a failed load does not bring it back.
    if (keMusicExist(id))
        keDeleteMusic(id);
    keLoadMusic(file, id);
}

// Positions and volumes are read with NumInt, ids with Int.
constexpr SKeScriptCommand kMusic[] = {
    {"LoadMusic", keBind<loadMusic, Str, Int>},
    {"MusicExist", keBindBool<keMusicExist, Int>},
    {"DeleteMusic", keBindDiscard<keDeleteMusic, Int>},
    {"StopMusic", keBindDiscard<keStopMusic, Int>},
    {"PlayMusic", keBindDiscard<kePlayMusic, Int>},
    {"PauseMusic", keBindDiscard<kePauseMusic, Int>},
    {"ResumeMusic", keBindDiscard<keResumeMusic, Int>},
    {"SetMusicPosition", keBindDiscard<keSetMusicPosition, Int, NumInt>},
    {"GetMusicPosition", keBind<keGetMusicPosition, Int>},
    {"SetMusicVolume", keBindDiscard<keSetMusicVolume, Int, NumInt>},
    {"MusicVolume", keBind<keMusicVolume, Int>},
};
} // namespace

std::span<const SKeScriptCommand> keScriptMusicCommands()
{
    return kMusic;
}
