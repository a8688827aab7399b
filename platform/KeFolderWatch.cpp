#include "platform/KeFolderWatch.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <map>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

// Written content, not mere reads or opens: a file closed after writing, one
// moved or created in (saving by rename, a new folder), new times (touch, a
// copy that keeps its original time).
constexpr uint32_t kFileEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_ATTRIB | IN_CREATE;

std::string systemText(int error)
{
    return std::string(std::strerror(error)) + " (" + std::to_string(error) + ")";
}

bool isHidden(const char* name)
{
    return name[0] == '.';
}

bool isFolder(const std::string& path, const dirent& entry)
{
    if (entry.d_type != DT_UNKNOWN)
        return entry.d_type == DT_DIR;
    struct stat status
    {
    };
    return lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

struct WatchedFolder
{
    std::string path;
    int depthLeft = 0; // levels of sub-folders still watched below it
};
using WatchedFolders = std::map<int, WatchedFolder>; // by watch descriptor

// Adds a watch on the folder and, while depth is left, on its sub-folders.
// False (with errno) only when the folder itself cannot be watched.
bool addTree(int notifyFd, const std::string& path, int depthLeft, WatchedFolders& out)
{
    const int wd = inotify_add_watch(notifyFd, path.c_str(), kFileEvents | IN_ONLYDIR);
    if (wd < 0)
        return false;
    out[wd] = {path, depthLeft};
    if (depthLeft <= 0)
        return true;
    DIR* dir = opendir(path.c_str());
    if (!dir)
        return true;
    std::vector<std::string> children;
    while (const dirent* entry = readdir(dir))
    {
        const std::string child = path + "/" + entry->d_name;
        if (!isHidden(entry->d_name) && isFolder(child, *entry))
            children.push_back(child);
    }
    closedir(dir);
    for (const std::string& child : children)
        addTree(notifyFd, child, depthLeft - 1, out);
    return true;
}

} // namespace

struct KeFolderWatch::Watches
{
    WatchedFolders folders;
};

KeFolderWatch::KeFolderWatch(std::string folder, std::atomic<bool>& changed)
    : folder_(std::move(folder)), changed_(changed), watches_(std::make_unique<Watches>())
{
}

std::unique_ptr<KeFolderWatch> KeFolderWatch::start(const std::string& folder, int depth,
                                                    std::atomic<bool>& changed,
                                                    std::string& outError)
{
    std::unique_ptr<KeFolderWatch> watch(new KeFolderWatch(folder, changed));
    watch->notifyFd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    watch->stopFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (watch->notifyFd_ < 0 || watch->stopFd_ < 0)
    {
        outError = systemText(errno);
        return nullptr;
    }
    if (!addTree(watch->notifyFd_, folder, depth, watch->watches_->folders))
    {
        outError = systemText(errno);
        return nullptr;
    }
    watch->thread_ = std::thread([raw = watch.get()] { raw->run(); });
    return watch;
}

KeFolderWatch::~KeFolderWatch()
{
    stop();
    if (notifyFd_ >= 0)
        close(notifyFd_);
    if (stopFd_ >= 0)
        close(stopFd_);
}

void KeFolderWatch::stop()
{
    if (!thread_.joinable())
        return;
    const uint64_t one = 1;
    // An eventfd write only fails when its counter would overflow: the
    // thread has been told already.
    [[maybe_unused]] const ssize_t written = write(stopFd_, &one, sizeof one);
    thread_.join();
}

std::string KeFolderWatch::failure() const
{
    return hasFailed() ? failure_ : std::string();
}

void KeFolderWatch::run()
{
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;)
    {
        pollfd fds[2] = {{stopFd_, POLLIN, 0}, {notifyFd_, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            failure_ = systemText(errno);
            failed_.store(true, std::memory_order_release);
            return;
        }
        if (fds[0].revents != 0)
            return;
        if (fds[1].revents == 0)
            continue;
        bool wrote = false;
        for (;;)
        {
            const ssize_t size = read(notifyFd_, buffer, sizeof buffer);
            if (size <= 0)
                break;
            for (ssize_t offset = 0; offset < size;)
            {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                offset += ssize_t(sizeof(inotify_event) + event->len);
                if (event->mask & IN_Q_OVERFLOW)
                {
                    wrote = true; // events were lost: something changed
                    continue;
                }
                const auto folder = watches_->folders.find(event->wd);
                if (event->mask & IN_IGNORED)
                {
                    if (folder != watches_->folders.end())
                        watches_->folders.erase(folder);
                    continue;
                }
                const bool isFolder = (event->mask & IN_ISDIR) != 0;
                if (isFolder && (event->mask & (IN_CREATE | IN_MOVED_TO)) && event->len > 0 &&
                    !isHidden(event->name) && folder != watches_->folders.end() &&
                    folder->second.depthLeft > 0)
                {
                    // A new sub-folder: watch it as the first ones were.
                    addTree(notifyFd_, folder->second.path + "/" + event->name,
                            folder->second.depthLeft - 1, watches_->folders);
                }
                // A file just created is still being written: its close counts.
                if (isFolder || (event->mask & IN_CREATE) == 0)
                    wrote = true;
            }
        }
        if (wrote)
            changed_.store(true, std::memory_order_release);
    }
}
