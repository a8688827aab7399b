// What the file watches ask of a file: its last-write time, whether its
// writer has finished, and a hold on it while the engine reads it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The clock file times are taken from (the file system's coarse real-time
// clock), in nanoseconds since the epoch: a time stamp from it is never later
// than the write time of a file written after it.
int64_t keFileClockNowNs();

// The file's last-write time in nanoseconds since the epoch.
std::optional<int64_t> keFileWriteTimeNs(const std::string& path);

enum class EKeWriterState
{
    Finished, // no process has the file open for writing
    Writing,  // a process still has it open for writing
    Unknown,  // the file system does not tell (see keOpenIfWritten)
    Missing,  // it does not open for reading
};

class KeHeldFile;

// Opens the file for reading into `out` and tells whether a writer still has
// it open: the kernel refuses a read lease while any process has the file open
// for writing. The lease is let go at once, so a writer is never held up; the
// file stays open in `out` unless the state is Writing or Missing. Files of
// another owner or on a file system without leases give Unknown.
EKeWriterState keOpenIfWritten(const std::string& path, KeHeldFile& out);

// A file open for reading; closed on destruction.
class KeHeldFile
{
public:
    KeHeldFile() = default;
    ~KeHeldFile() { close(); }
    KeHeldFile(KeHeldFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    KeHeldFile& operator=(KeHeldFile&& other) noexcept;
    KeHeldFile(const KeHeldFile&) = delete;
    KeHeldFile& operator=(const KeHeldFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    void close();

private:
    friend EKeWriterState keOpenIfWritten(const std::string& path, KeHeldFile& out);
    int fd_ = -1;
};
