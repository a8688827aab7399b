/*
 * Maps integer IDs to loaded pieces of music and carries out the commands on them. keLoadMusic
 * reserves the ID in the lent table, reads and decodes the file and hangs a KeMusicPlayer on the
 * entry; the other commands look the entry up and pass the work to that player. The table stores
 * bare pointers, so entries are freed by hand, in deleteEntry or KeMusicTable::release. A table
 * has to be lent and created before a load can succeed.
 */
#include "audio/KeMusic.h"

#include "audio/KeMp3Decoder.h"
#include "audio/KeMusicVolume.h"
#include "core/KeLog.h"
#include "pack/KeFileSystem.h"

namespace
{

struct SKeMusicEntry
{
    std::string fileName;
    // Set in every entry that keLoadMusic leaves in the table, so the commands use it without a
    // null test.
    std::unique_ptr<KeMusicPlayer> player;
    // Set by play and resume, cleared by stop alone: it stays true while the music is paused or
    // after it has run out.
    bool playing = false;
};

// The engine's music, lent through keUseMusicTable: a pointer, so this layer
// keeps no state of its own.
KeMusicTable* g_lent = nullptr;

KeIdTable* musicTable()
{
    return g_lent ? g_lent->table() : nullptr;
}

SKeMusicEntry* findMusic(int id)
{
    KeIdTable* table = musicTable();
    auto* entry = table ? keIdTableGetAs<SKeMusicEntry>(*table, id) : nullptr;
    if (!entry)
        keLogArgError(1, "Music ID %d does not exist. %s", id, keIdLastError(table));
    return entry;
}

// Takes the entry out of the table before freeing it, so the table never holds a dangling pointer.
void deleteEntry(KeIdTable& table, int id, SKeMusicEntry* entry)
{
    keIdTableRemove(table, id);
    delete entry;
}

} // namespace

// -- table ----------------------------------------------------------------------

KeMusicTable::~KeMusicTable()
{
    release();
}

bool KeMusicTable::create()
{
    // Lets create() run again on a filled table: the old music and output go first.
    release();
    table_ = keIdTableCreate(KE_ID_TABLE_MUSIC_CAPACITY);
    if (!table_)
        return false;
    std::string why;
    output_ = KeAudioOutput::open(why);
    if (output_)
        keLog(KE_LOG_DEBUG, "music output: %s at %d Hz", output_->deviceName().c_str(),
              output_->mixRate());
    else
        keLog(KE_LOG_WARN, "No music output: %s", why.c_str());
    return true;
}

void KeMusicTable::release()
{
    if (table_)
    {
        // The table knows its records as void pointers, so they are deleted here with their real
        // type before it goes.
        keIdTableForEach(*table_,
                         [](int32_t, void* record) { delete static_cast<SKeMusicEntry*>(record); });
        keIdTableDestroy(std::move(table_));
    }
    // Last, because the players deleted above still call OpenAL to give back their sources and
    // buffers.
    output_.reset();
}

void keUseMusicTable(KeMusicTable* music)
{
    // Borrowed, not owned: the lender must keep it alive until another table or null is lent.
    g_lent = music;
}

int keCreateMusicTable()
{
    if (!g_lent || !g_lent->create())
    {
        keLog(KE_LOG_ERROR, "fails to create music list");
        return -1;
    }
    return 0;
}

void keReleaseMusicTable()
{
    if (g_lent)
        g_lent->release();
}

// -- commands -------------------------------------------------------------------

int keLoadMusic(const char* file, int id)
{
    KeIdTable* table = musicTable();
    auto entry = std::make_unique<SKeMusicEntry>();
    // The ID is claimed before the file is touched, so a refused ID costs no reading or decoding.
    if (!table || keIdTableInsert(*table, id, entry.get()) != 0)
    {
        keLogArgError(2, "invalid Music ID %d : %s", id, keIdLastError(table));
        return -1;
    }
    // The table holds the pointer from here on; each failure below must go through deleteEntry, or
    // the ID would stay taken by an entry with no player.
    SKeMusicEntry* placed = entry.release();
    if (!g_lent->output())
    {
        keLogArgError(-1, "Failed to create mp3 renderer");
        deleteEntry(*table, id, placed);
        return -1;
    }
    placed->fileName = file ? file : "";
    // Read whole through the file layer, so music inside a mounted archive
    // is decoded from memory: no temporary copy is ever written.
    const auto bytes = keFileReadAll(placed->fileName);
    if (!bytes)
    {
        keLogArgError(2, "LoadMusic ID %d : Cannot load file '%s'", id, placed->fileName.c_str());
        deleteEntry(*table, id, placed);
        return -1;
    }
    std::string why;
    // Either step may fail; both leave the player null and the reason in why, so one test below
    // covers them.
    if (const auto pcm = keDecodeMp3(*bytes, why))
        placed->player = KeMusicPlayer::create(*pcm, why);
    if (!placed->player)
    {
        keLog(KE_LOG_ERROR, "LoadMusic ID %d : '%s': %s", id, placed->fileName.c_str(),
              why.c_str());
        keLogArgError(-1, "Failed to load mp3");
        deleteEntry(*table, id, placed);
        return -1;
    }
    return 0;
}

int keDeleteMusic(int id)
{
    KeIdTable* table = musicTable();
    // Looked up directly rather than through findMusic, so deleting an unknown ID returns -1
    // without logging an error.
    auto* entry = table ? keIdTableGetAs<SKeMusicEntry>(*table, id) : nullptr;
    if (!entry)
        return -1;
    if (entry->playing)
        entry->player->stop();
    deleteEntry(*table, id, entry);
    return 0;
}

int keMusicExist(int id)
{
    KeIdTable* table = musicTable();
    return table && keIdTableGet(*table, id) ? 1 : 0;
}

int kePlayMusic(int id)
{
    SKeMusicEntry* entry = findMusic(id);
    if (!entry)
        return -1;
    // No rewind: stop() keeps the position and play() goes on from it. Music paused at frame 44100
    // continues at 44100, and music that ran out stays at its end until its position is set back.
    if (entry->playing)
        entry->player->stop();
    entry->player->play();
    entry->playing = true;
    return 0;
}

int kePauseMusic(int id)
{
    SKeMusicEntry* entry = findMusic(id);
    if (!entry)
        return -1;
    if (entry->playing)
        entry->player->pause();
    return 0;
}

int keResumeMusic(int id)
{
    SKeMusicEntry* entry = findMusic(id);
    if (!entry)
        return -1;
    // Does nothing on a running player, and also starts music that was never played.
    entry->player->play();
    entry->playing = true;
    return 0;
}

int keStopMusic(int id)
{
    SKeMusicEntry* entry = findMusic(id);
    if (!entry)
        return -1;
    entry->player->stop();
    entry->playing = false;
    return 0;
}

int keSetMusicPosition(int id, int ms)
{
    SKeMusicEntry* entry = findMusic(id);
    if (!entry)
        return -1;
    return entry->player->setPositionMs(ms) ? 0 : -1;
}

int keGetMusicPosition(int id)
{
    SKeMusicEntry* entry = findMusic(id);
    return entry ? int(entry->player->positionMs()) : -1;
}

int keSetMusicVolume(int id, int volume)
{
    SKeMusicEntry* entry = findMusic(id);
    if (!entry)
        return -1;
    // Volume 50 becomes level -602, which keMusicVolume turns back into 50.
    entry->player->setLevel(keMusicVolumeToLevel(volume));
    return 0;
}

int keMusicVolume(int id)
{
    SKeMusicEntry* entry = findMusic(id);
    return entry ? keMusicLevelToVolume(entry->player->level()) : -1;
}

KeMusicPlayer* keMusicPlayer(int id)
{
    KeIdTable* table = musicTable();
    auto* entry = table ? keIdTableGetAs<SKeMusicEntry>(*table, id) : nullptr;
    // Still owned by the entry: the pointer is valid until the music is deleted or the table
    // released.
    return entry ? entry->player.get() : nullptr;
}
