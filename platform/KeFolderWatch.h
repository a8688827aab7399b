// Change notification on one folder: a worker thread waits on inotify and on
// an eventfd that stops it, and only raises its owner's flag when a file in
// the folder was written (closed after writing, moved in, or given a new
// time). The main thread polls the flag and does the work. Destroying the
// watch stops the thread and joins it: it is never freed while it runs.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

class KeFolderWatch
{
public:
    // Watches `folder` alone, or with its sub-folders down to `depth` levels
    // (folders whose names begin with "." are left out; sub-folders made later
    // are watched too). `changed` must outlive the watch. Null with the
    // system's reason when the folder cannot be watched.
    static std::unique_ptr<KeFolderWatch> start(const std::string& folder, int depth,
                                                std::atomic<bool>& changed, std::string& outError);
    ~KeFolderWatch();
    KeFolderWatch(const KeFolderWatch&) = delete;
    KeFolderWatch& operator=(const KeFolderWatch&) = delete;

    // Stops the thread and waits for it; harmless when it has ended.
    void stop();

    // Whether the thread ended on its own because waiting failed; the
    // system's reason then.
    bool hasFailed() const { return failed_.load(std::memory_order_acquire); }
    std::string failure() const;

    const std::string& folder() const { return folder_; }

private:
    struct Watches;
    KeFolderWatch(std::string folder, std::atomic<bool>& changed);
    void run();

    std::string folder_;
    std::atomic<bool>& changed_;
    int notifyFd_ = -1;
    int stopFd_ = -1;
    std::unique_ptr<Watches> watches_; // worker thread only once it runs
    std::atomic<bool> failed_{false};
    std::string failure_; // written before failed_ is raised
    std::thread thread_;
};
