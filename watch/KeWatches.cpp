#include "watch/KeWatches.h"

#include "core/KeLog.h"
#include "platform/KeFileHold.h"
#include "platform/KeFolderWatch.h"
#include "platform/KeMessageBox.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

namespace
{

namespace fs = std::filesystem;

// Sub-folder levels a folder watch looks into.
constexpr int kFolderDepth = 2;
// Without a writer check from the file system, a file counts as written once
// its time has stood still this long.
constexpr int64_t kQuietNs = 50'000'000;

struct SKeFileWatch
{
    std::string path;
    std::string folder;
    std::atomic<bool> changed{false};
    bool updated = false;
    std::optional<int64_t> writeTimeNs;
    KeHeldFile held;
    bool failureReported = false;
    // Last: it goes first, so its thread ends before the flag it raises.
    std::unique_ptr<KeFolderWatch> watcher;
};

struct SKeFolderWatch
{
    std::string path;
    std::atomic<bool> changed{false};
    bool pending = false;
    int64_t stampNs = 0;
    std::optional<int64_t> listedAtNs; // when the changes were last listed
    std::vector<std::string> changes;
    bool failureReported = false;
    std::unique_ptr<KeFolderWatch> watcher;
};

// The engine's watches, lent through keUseWatches: a pointer, so this layer
// keeps no state of its own.
KeWatches* g_lent = nullptr;

std::string absolutePath(const char* path)
{
    std::error_code error;
    const fs::path absolute = fs::absolute(fs::path(path ? path : ""), error);
    return (error ? fs::path(path ? path : "") : absolute).lexically_normal().generic_string();
}

// A watcher that stopped on its own is told once, on the main thread.
void reportStopped(const KeFolderWatch* watcher, bool& reported)
{
    if (!watcher || reported || !watcher->hasFailed())
        return;
    reported = true;
    const std::string text = "Cannot detect changes in folder\nFile: '" + watcher->folder() +
                             "'\nSystem reports: " + watcher->failure();
    keLog(KE_LOG_ERROR, "%s", text.c_str());
    if (keMessageBoxesEnabled())
        keShowMessageBox("File Operation Problem", text);
}

std::unique_ptr<KeFolderWatch> startWatcher(const std::string& folder, int depth,
                                            std::atomic<bool>& changed)
{
    std::string why;
    auto watcher = KeFolderWatch::start(folder, depth, changed, why);
    if (!watcher)
        keLogArgError(-1, "Cannot create change notification handle (%s): %s", folder.c_str(),
                      why.c_str());
    return watcher;
}

template <class Record> Record* find(KeIdTable* table, int id, const char* kind)
{
    auto* record = table ? keIdTableGetAs<Record>(*table, id) : nullptr;
    if (!record)
        keLogArgError(1, "%s ID %d does not exist. %s", kind, id, keIdLastError(table));
    return record;
}

SKeFileWatch* findFile(int id)
{
    return find<SKeFileWatch>(g_lent ? g_lent->files() : nullptr, id, "FileWatch");
}

SKeFolderWatch* findFolder(int id)
{
    return find<SKeFolderWatch>(g_lent ? g_lent->folders() : nullptr, id, "FolderWatch");
}

// Inserts a new record under the ID; null (logged) when the ID is refused.
template <class Record> Record* insert(KeIdTable* table, int id, const char* kind)
{
    auto record = std::make_unique<Record>();
    if (!table || keIdTableInsert(*table, id, record.get()) != 0)
    {
        keLogArgError(2, "invalid %s ID %d : %s", kind, id, keIdLastError(table));
        return nullptr;
    }
    return record.release();
}

template <class Record> int remove(KeIdTable* table, int id)
{
    auto* record = table ? keIdTableGetAs<Record>(*table, id) : nullptr;
    if (!record)
        return -1;
    keIdTableRemove(*table, id);
    delete record;
    return 0;
}

template <class Record> void removeAll(KeIdTablePtr& table)
{
    if (!table)
        return;
    keIdTableForEach(*table, [](int32_t, void* record) { delete static_cast<Record*>(record); });
    keIdTableDestroy(std::move(table));
}

// Files of the folder and of two levels of sub-folders (not those whose
// names begin with ".") written at or after the time stamp, sorted.
std::vector<std::string> writtenSince(const std::string& folder, int64_t stampNs)
{
    std::vector<std::string> found;
    std::vector<std::pair<fs::path, int>> pending = {{fs::path(folder), 0}};
    while (!pending.empty())
    {
        const auto [dir, level] = pending.back();
        pending.pop_back();
        std::error_code error;
        for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error))
        {
            const fs::path& path = it->path();
            if (it->is_directory(error))
            {
                if (level < kFolderDepth && path.filename().string().rfind('.', 0) != 0)
                    pending.push_back({path, level + 1});
                continue;
            }
            const std::string name = path.generic_string();
            const auto time = keFileWriteTimeNs(name);
            // At, not only after: the stamp and a write in the same clock
            // tick share one time, and a repeated rebuild costs less than a
            // missed one.
            if (time && *time >= stampNs)
                found.push_back(name);
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace

// -- tables ---------------------------------------------------------------------

KeWatches::~KeWatches()
{
    release();
}

KeIdTable* KeWatches::files()
{
    if (!files_)
        files_ = keIdTableCreate(KE_ID_TABLE_WATCH_CAPACITY);
    return files_.get();
}

KeIdTable* KeWatches::folders()
{
    if (!folders_)
        folders_ = keIdTableCreate(KE_ID_TABLE_WATCH_CAPACITY);
    return folders_.get();
}

void KeWatches::release()
{
    removeAll<SKeFileWatch>(files_);
    removeAll<SKeFolderWatch>(folders_);
}

void keUseWatches(KeWatches* watches)
{
    g_lent = watches;
}

IKeGPUProgrammingServices* keWatchShaderServices()
{
    return g_lent ? g_lent->shaders : nullptr;
}

const std::vector<std::string>* keWatchShaderFolders()
{
    return g_lent ? g_lent->shaderFolders : nullptr;
}

// -- file watches ---------------------------------------------------------------

int keFileWatchCreate(const char* file, int id)
{
    KeIdTable* table = g_lent ? g_lent->files() : nullptr;
    SKeFileWatch* watch = insert<SKeFileWatch>(table, id, "FileWatch");
    if (!watch)
        return -1;
    watch->path = absolutePath(file);
    watch->folder = fs::path(watch->path).parent_path().generic_string();
    watch->writeTimeNs = keFileWriteTimeNs(watch->path);
    watch->watcher = startWatcher(watch->folder, 0, watch->changed);
    if (!watch->watcher)
    {
        remove<SKeFileWatch>(table, id);
        return -1;
    }
    return 0;
}

int keFileWatchChanged(int id)
{
    SKeFileWatch* watch = findFile(id);
    if (!watch)
        return 0;
    reportStopped(watch->watcher.get(), watch->failureReported);
    if (watch->updated)
        return 1;
    if (!watch->changed.exchange(false, std::memory_order_acq_rel))
        return 0;
    // Any other time is a change: an older copy put back has an earlier one.
    const auto time = keFileWriteTimeNs(watch->path);
    if (time && time == watch->writeTimeNs)
        return 0;
    if (time)
        watch->writeTimeNs = time;
    watch->updated = true;
    return 1;
}

int keFileWatchWaitUnlocked(int id, int timeoutMs)
{
    SKeFileWatch* watch = findFile(id);
    if (!watch)
        return -1;
    watch->held.close();
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    std::optional<int64_t> quietTime;
    auto quietSince = Clock::now();
    for (;;)
    {
        const EKeWriterState state = keOpenIfWritten(watch->path, watch->held);
        if (state == EKeWriterState::Finished)
            return 0;
        if (state == EKeWriterState::Unknown)
        {
            // No writer check here: a file whose time stood still long enough.
            const auto time = keFileWriteTimeNs(watch->path);
            if (time != quietTime)
            {
                quietTime = time;
                quietSince = Clock::now();
            }
            else if (Clock::now() - quietSince >= std::chrono::nanoseconds(kQuietNs))
                return 0;
            watch->held.close();
        }
        if (Clock::now() >= deadline)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

int keFileWatchRelease(int id)
{
    SKeFileWatch* watch = findFile(id);
    if (!watch)
        return -1;
    watch->held.close();
    return 0;
}

int keFileWatchRearm(int id)
{
    SKeFileWatch* watch = findFile(id);
    if (!watch)
        return -1;
    watch->writeTimeNs = keFileWriteTimeNs(watch->path);
    watch->updated = false;
    return 0;
}

int keFileWatchDelete(int id)
{
    return remove<SKeFileWatch>(g_lent ? g_lent->files() : nullptr, id);
}

// -- folder watches -------------------------------------------------------------

int keFolderWatchCreate(const char* folder, int id)
{
    KeIdTable* table = g_lent ? g_lent->folders() : nullptr;
    SKeFolderWatch* watch = insert<SKeFolderWatch>(table, id, "FolderWatch");
    if (!watch)
        return -1;
    watch->path = absolutePath(folder);
    watch->stampNs = keFileClockNowNs();
    watch->watcher = startWatcher(watch->path, kFolderDepth, watch->changed);
    if (!watch->watcher)
    {
        remove<SKeFolderWatch>(table, id);
        return -1;
    }
    return 0;
}

int keFolderWatchChanged(int id)
{
    SKeFolderWatch* watch = findFolder(id);
    if (!watch)
        return 0;
    reportStopped(watch->watcher.get(), watch->failureReported);
    if (watch->pending)
        return 1;
    if (!watch->changed.load(std::memory_order_acquire))
        return 0;
    watch->pending = true;
    return 1;
}

int keGetFolderWatchChanges(int id, std::vector<std::string>& outPaths)
{
    outPaths.clear();
    SKeFolderWatch* watch = findFolder(id);
    if (!watch || !watch->changed.load(std::memory_order_acquire))
        return 0;
    watch->listedAtNs = keFileClockNowNs();
    std::vector<std::string> found = writtenSince(watch->path, watch->stampNs);
    for (size_t i = KE_FOLDER_WATCH_MAX_CHANGES; i < found.size(); ++i)
        keLog(KE_LOG_WARN, "keGetFolderWatchChanges too much changes");
    if (found.size() > size_t(KE_FOLDER_WATCH_MAX_CHANGES))
        found.resize(KE_FOLDER_WATCH_MAX_CHANGES);
    watch->changes = found;
    outPaths = std::move(found);
    return int(outPaths.size());
}

int keFolderWatchReset(int id)
{
    SKeFolderWatch* watch = findFolder(id);
    if (!watch)
        return -1;
    watch->changed.store(false, std::memory_order_release);
    watch->pending = false;
    watch->changes.clear();
    if (!watch->listedAtNs)
    {
        watch->stampNs = keFileClockNowNs();
        return 0;
    }
    // After a listing the new stamp is the listing's time, so a file written
    // while the listed ones were worked on is not lost: its wake-up was
    // cleared just now, so look for it once.
    watch->stampNs = *std::exchange(watch->listedAtNs, std::nullopt);
    if (!writtenSince(watch->path, watch->stampNs).empty())
        watch->changed.store(true, std::memory_order_release);
    return 0;
}

int keFolderWatchDelete(int id)
{
    return remove<SKeFolderWatch>(g_lent ? g_lent->folders() : nullptr, id);
}

bool keFolderWatchExists(int id)
{
    KeIdTable* table = g_lent ? g_lent->folders() : nullptr;
    return table && id >= 0 && id < table->capacity && keIdTableGet(*table, id);
}
