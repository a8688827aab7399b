// Music under caller-chosen IDs: the music table, and the commands scripts,
// the viewer and the demo player use. Music is read through the engine's file
// layer (loose or from a mounted archive) and decoded in memory; its position
// in milliseconds is the count of samples played, which the viewer and the
// demo timeline take as their clock. Main thread only.
#pragma once

#include "audio/KeAudioOutput.h"
#include "audio/KeMusicPlayer.h"
#include "core/KeIdTable.h"

#include <memory>
#include <string>

// What the music commands work on: the table of music IDs (capacity 50) and
// the audio output. The engine owns one and lends it with keUseMusicTable;
// keSetup fills it (keCreateMusicTable) and keTerm empties it first
// (keReleaseMusicTable), as does its destruction.
class KeMusicTable
{
public:
    KeMusicTable() = default;
    ~KeMusicTable();
    KeMusicTable(const KeMusicTable&) = delete;
    KeMusicTable& operator=(const KeMusicTable&) = delete;

    // False when the table cannot be made. An output that does not open is
    // no failure here: loads then fail, and everything else runs.
    bool create();
    // Deletes every music, then the table and the output.
    void release();

    KeIdTable* table() const { return table_.get(); }
    KeAudioOutput* output() const { return output_.get(); }

private:
    std::unique_ptr<KeAudioOutput> output_;
    KeIdTablePtr table_;
};

// Lends the table the commands use (null: none; every command then fails).
void keUseMusicTable(KeMusicTable* music);

// At the end of keSetup: 0, or -1 with "fails to create music list".
int keCreateMusicTable();
// At keTerm, before the engine ends.
void keReleaseMusicTable();

// The commands. All but keMusicExist, keGetMusicPosition and keMusicVolume
// return 0 or -1.
int keLoadMusic(const char* file, int id);
int keDeleteMusic(int id);
// 1 when the ID holds a music, else 0.
int keMusicExist(int id);
int kePlayMusic(int id);
int kePauseMusic(int id);
int keResumeMusic(int id);
int keStopMusic(int id);
int keSetMusicPosition(int id, int ms);
// The position in ms, or -1.
int keGetMusicPosition(int id);
// volume: percent 0–100; 0 or below is silence.
int keSetMusicVolume(int id, int volume);
// The volume in percent, or -1 when the ID holds no music.
int keMusicVolume(int id);

// The player of a music, for tools and tests that need frames rather than
// milliseconds; null when the ID holds none.
KeMusicPlayer* keMusicPlayer(int id);
