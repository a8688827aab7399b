/*
 * Plays a demo at a fixed frame rate and saves what it draws as numbered images or as a video. The
 * public entry point resolves the output name, loads the demo, stops the device timer and runs the
 * frame loop, then undoes these in turn. For each frame the loop sets the timer by hand, steps the
 * demo and grabs the picture just before it is presented. For a video the pixels go through a pipe
 * to ffmpeg, while the loop notes where each stretch of music begins; the sound is added after the
 * last frame.
 */
#include "demo/KeCapture.h"

#include "app/KeEngine.h"
#include "app/KeFrameCommands.h"
#include "app/KeInput.h"
#include "app/KeScreenShot.h"
#include "core/KeLog.h"
#include "demo/KeDemoTimeline.h"
#include "overlay/KeOverlay.h"
#include "pack/KeFileSystem.h"
#include "platform/KeProcess.h"
#include "render/CKeManager.h"
#include "render/KeRendering.h"
#include "render/gl/IKeVideoDriverExt.h"
#include "scene/KeSceneRegistry.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <strings.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// Whether capture mode stopped the timer: the device's timer is the
// process's one clock for everything animated, so its stopped state is too.
bool g_timerStopped = false;

constexpr double kDefaultFps = 30.0;

// Zero, negative, infinite and not-a-number rates all become the default, so the result can be
// divided by.
double effectiveFps(double fps)
{
    return (std::isfinite(fps) && fps > 0.0) ? fps : kDefaultFps;
}

irr::ITimer* deviceTimer()
{
    KeEngineDevice* engine = keEngineDevice();
    return engine && engine->device ? engine->device->getTimer() : nullptr;
}

// A music that sounds under part of the video: from video time `at` (ms),
// the music file plays from `position` (ms).
struct SMusicSegment
{
    int musicId = -1;
    std::string file;
    double at = 0.0;
    double position = 0.0;
};

// The music file as a plain file ffmpeg can open: loose files as they are,
// archived ones copied beside the output.
std::string musicFileFor(const SKeDemo& demo, const SKeDemoPart& part, const fs::path& spareDir)
{
    const std::string inData = keJoinDataPath(demo.musicDirectory, part.music);
    std::error_code ec;
    const fs::path loose = fs::path(demo.folder) / inData;
    // A loose file is taken only when the data does not come from an archive, so the video gets
    // the same music the demo plays.
    if (!keDataFromArchive() && fs::is_regular_file(loose, ec))
        return loose.string();
    const auto bytes = keFileReadAll(inData);
    // An empty name tells the caller that the music could not be read; the capture then goes on
    // without it.
    if (!bytes)
        return {};
    // The clean-up after the capture recognises copies by this prefix, so both places must change
    // together. The music id keeps apart copies of different musics that share a file name.
    const fs::path copy = spareDir / (".kest-music-" + std::to_string(part.musicId) + "-" +
                                      kePathFilename(part.music, true));
    std::ofstream out(copy, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
    return out ? copy.string() : std::string();
}

// Frames piped to ffmpeg as raw RGB; the music is muxed in a second pass
// once the video's length is known.
class VideoOutput
{
public:
    // Only finds ffmpeg and settles the names. The encoder starts with the first frame, because
    // the picture size is not known earlier.
    bool open(const fs::path& target, const std::string& extension, double fps)
    {
        const auto ffmpeg = keFindProgram("ffmpeg");
        if (!ffmpeg)
        {
            keReport(KE_LOG_ERROR | KE_REPORT_BOX, -1,
                     "Capturing a video needs ffmpeg on PATH (Debian package ffmpeg); "
                     "capture to numbered images instead, e.g. -cap frame.png");
            return false;
        }
        ffmpeg_ = *ffmpeg;
        target_ = target;
        extension_ = extension;
        fps_ = fps;
        // For out/clip.mp4 this is out/.clip.video.mp4. It lies in the target's folder, so the
        // rename in finish stays within one folder, and it keeps the extension, from which ffmpeg
        // picks the container.
        videoOnly_ = target.parent_path() / ("." + target.stem().string() + ".video." + extension);
        return true;
    }

    // Sends one frame to the encoder, starting it first if it is not running. Raw video carries no
    // frame headers, so ffmpeg cuts the stream by the size given at the start, and a frame of
    // another size is refused.
    bool write(const std::vector<irr::video::SColor>& pixels, irr::core::dimension2du size)
    {
        if (!encoder_.running())
        {
            char sizeText[32];
            std::snprintf(sizeText, sizeof sizeText, "%ux%u", size.Width, size.Height);
            char rate[32];
            std::snprintf(rate, sizeof rate, "%.6f", fps_);
            std::vector<std::string> argv = {ffmpeg_,    "-hide_banner", "-loglevel", "error",
                                             "-y",       "-f",           "rawvideo",  "-pix_fmt",
                                             "rgb24",    "-video_size",  sizeText,    "-framerate",
                                             rate,       "-i",           "-"};
            const std::vector<std::string> codec = videoCodec();
            argv.insert(argv.end(), codec.begin(), codec.end());
            argv.push_back(videoOnly_.string());
            if (!encoder_.start(argv))
                return false;
            size_ = size;
        }
        if (size != size_)
            return false;
        // Three bytes per pixel with alpha dropped, so 1920 × 1080 takes 6220800 bytes. The buffer
        // is a member so that its memory is reused from frame to frame.
        row_.resize(size_t(size.Width) * size.Height * 3);
        for (size_t i = 0; i < pixels.size() && i * 3 + 2 < row_.size(); ++i)
        {
            row_[i * 3] = uint8_t(pixels[i].getRed());
            row_[i * 3 + 1] = uint8_t(pixels[i].getGreen());
            row_[i * 3 + 2] = uint8_t(pixels[i].getBlue());
        }
        return encoder_.write(row_.data(), row_.size());
    }

    // Ends the video and adds the music; false when ffmpeg failed.
    bool finish(const std::vector<SMusicSegment>& music, double videoMs)
    {
        if (!encoder_.running())
            return false;
        // The encoder must have ended before the file is renamed or read, since only then is the
        // video complete.
        if (encoder_.finish() != 0)
        {
            keLogError("ffmpeg could not encode the video '%s'", target_.c_str());
            return false;
        }
        std::error_code ec;
        // Without music the encoded video is already the result and only needs its final name.
        if (music.empty())
        {
            fs::rename(videoOnly_, target_, ec);
            return !ec;
        }
        std::vector<std::string> argv = {ffmpeg_, "-hide_banner", "-loglevel", "error", "-y",
                                         "-i",    videoOnly_.string()};
        std::string graph;
        for (size_t i = 0; i < music.size(); ++i)
        {
            argv.push_back("-i");
            argv.push_back(music[i].file);
            // A stretch lasts until the next one begins, and the last one until the end of the
            // video.
            const double end = i + 1 < music.size() ? music[i + 1].at : videoMs;
            char filter[256];
            // Cuts the stretch out of its music, moves its timestamps back to zero and delays it
            // to its place in the video. A stretch at 2000 ms from position 500, with the next at
            // 5000, gives start 0.500, duration 3.000 and a delay of 2000. Input 0 is the video,
            // so music i is input i + 1.
            std::snprintf(filter, sizeof filter,
                          "[%zu:a]atrim=start=%.3f:duration=%.3f,asetpts=PTS-STARTPTS,"
                          "adelay=%lld:all=1[a%zu];",
                          i + 1, music[i].position / 1000.0,
                          std::max(0.0, end - music[i].at) / 1000.0,
                          static_cast<long long>(std::llround(music[i].at)), i);
            graph += filter;
        }
        for (size_t i = 0; i < music.size(); ++i)
            graph += "[a" + std::to_string(i) + "]";
        // Each stretch ends where the next begins, so the mix just lays them end to end;
        // normalize=0 keeps amix from lowering the volume by the number of inputs.
        graph += "amix=inputs=" + std::to_string(music.size()) +
                 ":duration=longest:normalize=0[music]";
        // The picture is copied as encoded, so this pass costs no quality.
        argv.insert(argv.end(), {"-filter_complex", graph, "-map", "0:v", "-map", "[music]",
                                 "-c:v", "copy"});
        const std::vector<std::string> audio = audioCodec();
        argv.insert(argv.end(), audio.begin(), audio.end());
        argv.insert(argv.end(), {"-t", formatSeconds(videoMs), target_.string()});
        const KeProcessResult muxed = keRunProgram(argv);
        // The silent video goes whether or not the music could be added.
        fs::remove(videoOnly_, ec);
        if (muxed.exitCode != 0)
        {
            keLogError("ffmpeg could not add the music to the video '%s'", target_.c_str());
            return false;
        }
        return true;
    }

    // Ends the encoder without looking at its exit code and deletes the unfinished video; also
    // called when no frame was written at all.
    void abandon()
    {
        encoder_.finish();
        std::error_code ec;
        fs::remove(videoOnly_, ec);
    }

private:
    static std::string formatSeconds(double ms)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%.3f", ms / 1000.0);
        return text;
    }
    bool isWebm() const { return strcasecmp(extension_.c_str(), "webm") == 0; }
    std::vector<std::string> videoCodec() const
    {
        // A WebM file takes VP9 and Opus, hence the split here and in the audio codec. A bitrate
        // of 0 makes libvpx-vp9 aim for the constant quality given by crf.
        if (isWebm())
            return {"-c:v", "libvpx-vp9", "-b:v", "0", "-crf", "30", "-pix_fmt", "yuv420p"};
        return {"-c:v", "libx264", "-preset", "medium", "-crf", "18", "-pix_fmt", "yuv420p"};
    }
    std::vector<std::string> audioCodec() const
    {
        if (isWebm())
            return {"-c:a", "libopus", "-b:a", "160k"};
        return {"-c:a", "aac", "-b:a", "192k"};
    }

    std::string ffmpeg_;
    fs::path target_;
    fs::path videoOnly_;
    std::string extension_;
    double fps_ = kDefaultFps;
    KeProgramInput encoder_;
    irr::core::dimension2du size_;
    std::vector<uint8_t> row_;
};

// One line on standard error, rewritten in place.
class Progress
{
public:
    Progress(bool wanted, int frames) : shown_(wanted && keStderrIsTerminal()), frames_(frames)
    {
        start_ = std::chrono::steady_clock::now();
    }

    void frame(int c, int timeMs, int written)
    {
        if (!shown_)
            return;
        const auto now = std::chrono::steady_clock::now();
        // At most one update every 250 ms, but the last expected frame is shown regardless.
        if (now - last_ < std::chrono::milliseconds(250) && c + 1 < frames_)
            return;
        last_ = now;
        const double seconds = std::chrono::duration<double>(now - start_).count();
        const double rate = seconds > 0.0 ? written / seconds : 0.0;
        char left[32] = "?";
        if (frames_ > 0 && rate > 0.0)
        {
            // With 300 frames, c at 99 and 100 written in 50 s, the rate is 2 and 200 frames
            // remain: 100 s, shown as 1:40.
            const int remaining = int(std::max(0.0, (frames_ - c - 1) / rate));
            std::snprintf(left, sizeof left, "%d:%02d", remaining / 60, remaining % 60);
        }
        // The carriage return goes back to the start of the line, and the trailing spaces cover
        // the end of a longer line before it.
        std::fprintf(stderr, "\rframe %d/%d  time %d.%03d s  %.1f fps  left %s   ", c,
                     std::max(0, frames_ - 1), timeMs / 1000, timeMs % 1000, rate, left);
        std::fflush(stderr);
    }

    void end()
    {
        if (shown_)
            std::fprintf(stderr, "\n");
    }

private:
    bool shown_;
    int frames_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_{};
};

// The demo's length in capture time: where the end marker falls once the
// clock restarts of timereset parts are laid end to end.
int captureLength(const SKeDemo& demo, int startPart)
{
    std::vector<int> at(demo.parts.size(), 0);
    int offset = 0;
    for (size_t i = 0; i < demo.parts.size(); ++i)
    {
        // Part times count from the latest reset, which the offset turns into one running time.
        // Times 0, 5000 (with reset) and 3000 fall at 0, 5000 and 8000; starting at part 1 leaves
        // 3000 ms.
        at[i] = offset + std::max(0, demo.parts[i].time);
        if (demo.parts[i].timeReset != 0)
            offset = at[i];
    }
    if (demo.parts.empty())
        return 0;
    const int start = startPart > 0 && size_t(startPart) < at.size() ? at[size_t(startPart)] : 0;
    return std::max(0, at.back() - start);
}

struct SCaptureRun
{
    const char* path;
    SKeCaptureName given; // as the user wrote it, for the log
    SKeCaptureName name;  // against the working directory at the start
    SKeDemoCaptureOptions options;
    // Already passed through effectiveFps, so the divisions by it below need no check.
    double fps;
};

// Runs the capture loop and returns 0, or -1 when the start part, the video output or a frame
// fails. It expects capture mode to be on, since it drives the device timer itself. Escape, a
// closing device, the end of the demo or the end of the frame range stops it, and the frames
// written so far are still finished into a video.
int captureFrames(SKeDemo& demo, const SCaptureRun& run)
{
    KeEngineDevice* engine = keEngineDevice();
    SKeDemoClock clock;
    clock.base = 0;
    if (run.options.startPart > 0 && keDemoStartAt(demo, clock, run.options.startPart) != 0)
    {
        keReport(KE_LOG_ERROR | KE_REPORT_BOX, -1, "Start part %d: the demo has %d parts",
                 run.options.startPart, int(demo.parts.size()));
        return -1;
    }
    const bool video = keCaptureIsVideo(run.name.extension);
    VideoOutput output;
    const fs::path target = run.name.base + "." + run.name.extension;
    if (video && !output.open(target, run.name.extension, run.fps))
        return -1;

    // Without a range, last is -1, which means until the demo finishes.
    const int first = run.options.frames ? run.options.frames->first : 0;
    const int last = run.options.frames ? run.options.frames->last : -1;
    // Rounded up, so 10010 ms at 30 fps counts as 301 frames. This only feeds the progress line;
    // the demo clock decides when the loop ends.
    const int lengthFrames = int(std::ceil(captureLength(demo, run.options.startPart) * run.fps / 1000.0));
    Progress progress(run.options.progress, last >= 0 ? last + 1 : lengthFrames);
    std::vector<SMusicSegment> music;
    int written = 0;
    int result = 0;
    IKeVideoDriverExt* driverExt = engine->manager ? engine->manager->getVideoDriverExt() : nullptr;

    // c also counts the skipped frames, so it gives the frame's time and file number, while
    // written counts those that reached the output.
    for (int c = 0; engine->device->run(); ++c)
    {
        if (keEscapeKeyEverPressed() || clock.finished || (last >= 0 && c > last))
            break;
        const int time = keCaptureFrameTime(c, run.fps);
        // Must come before the step, so that whatever reads the engine clock during it sees this
        // frame's time.
        keSetCaptureTime(time);
        const std::string file = keCaptureFrameFile(run.name, c);
        SKeDemoStepOptions step;
        step.present = c < first ? EKeDemoPresent::Skip : EKeDemoPresent::Draw;
        bool saved = true;
        // The picture is taken before presenting, as the back buffer's content is not guaranteed
        // afterwards. The callback reports through saved, which is therefore tested only after the
        // step.
        if (step.present == EKeDemoPresent::Draw)
            step.beforePresent = [&]
            {
                if (!video)
                {
                    saved = keScreenShot(file.c_str()) == 0;
                    return;
                }
                std::vector<irr::video::SColor> pixels;
                irr::core::dimension2du size;
                saved = driverExt && driverExt->readPixels(pixels, size) &&
                        output.write(pixels, size);
                if (!saved)
                    keReport(KE_LOG_ERROR | KE_REPORT_KEEP, 1,
                             "failed to write frame %d to the video '%s'\n", c, target.c_str());
            };
        // Kept from before the step, so that a music start or clock restart inside it can be seen
        // by comparing.
        const int musicBefore = clock.musicId;
        const int musicStartBefore = clock.musicStart;
        const int baseBefore = clock.base;
        keDemoStep(demo, clock, time, step);
        // The step that finds the demo finished is not counted as a written frame.
        if (clock.finished)
            break;
        if (step.present == EKeDemoPresent::Skip)
            continue;
        if (!saved)
        {
            result = -1;
            break;
        }
        // A music that starts (or a clock that restarts under it) begins a
        // stretch of the video's sound.
        const bool musicChanged = clock.musicId != musicBefore ||
                                  clock.musicStart != musicStartBefore ||
                                  clock.base != baseBefore || (written == 0 && clock.musicId != -1);
        // The first written frame also counts as a change when music is already sounding, because
        // a frame range may begin in the middle of a piece.
        if (video && clock.musicId != -1 && musicChanged)
            for (const SKeDemoPart& part : demo.parts)
                if (part.musicId == clock.musicId)
                {
                    const std::string fileName =
                        musicFileFor(demo, part, target.has_parent_path() ? target.parent_path()
                                                                          : fs::path("."));
                    if (fileName.empty())
                    {
                        keLog(KE_LOG_WARN, "The music %s cannot be added to the video",
                              part.music.c_str());
                        break;
                    }
                    // Counted in written frames, since the video begins at the first of them: with
                    // a range from frame 60 at 30 fps, that frame's time is 2000 ms but its place
                    // in the video is 0.
                    const double at = written * 1000.0 / run.fps;
                    // How far the music has played by now: a demo time of 2000 and a music start
                    // of 500 give 1500 ms.
                    const double position = double(keDemoTime(clock, time) - clock.musicStart);
                    music.push_back({clock.musicId, fileName, at, std::max(0.0, position)});
                    break;
                }
        keLog(KE_LOG_INFO, "Frame %5d; time %6d ; %s", c, time,
              video ? target.c_str() : keCaptureFrameFile(run.given, c).c_str());
        ++written;
        progress.frame(c, time, written);
    }
    progress.end();
    if (video)
    {
        if (result == 0 && written > 0)
        {
            // The length follows from the frames written: 90 at 30 fps make 3000 ms.
            if (!output.finish(music, written * 1000.0 / run.fps))
                result = -1;
        }
        else
            output.abandon();
        // Only after finish, as ffmpeg reads these files there. Loose music files lack the prefix
        // and stay. Two stretches may share one copy; the error code makes the second removal
        // harmless.
        for (const SMusicSegment& segment : music)
            if (fs::path(segment.file).filename().string().rfind(".kest-music-", 0) == 0)
            {
                std::error_code ec;
                fs::remove(segment.file, ec);
            }
        if (result == 0 && written > 0)
            kePrint("Video written: %s", target.c_str());
    }
    return result;
}

} // namespace

SKeCaptureName keSplitCaptureName(const std::string& name)
{
    const size_t slash = name.find_last_of('/');
    const size_t dot = name.rfind('.');
    // A dot before the last slash belongs to a folder: shots.v2/frame has no extension of its own,
    // while out/a.b.png splits into out/a.b and png.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {name, "bmp"};
    return {name.substr(0, dot), name.substr(dot + 1)};
}

std::string keCaptureFrameFile(const SKeCaptureName& name, int frame)
{
    // Room for the underscore, any int, the dot and the terminator.
    char number[16];
    std::snprintf(number, sizeof number, "_%06d.", frame);
    return name.base + number + name.extension;
}

int keCaptureFrameTime(int frame, double fps)
{
    // Worked out from the frame number rather than by adding steps, so truncation does not build
    // up: at 30 fps frames 1, 2 and 3 fall at 33, 66 and 100 ms.
    return int(double(frame) * 1000.0 / effectiveFps(fps));
}

bool keCaptureIsVideo(const std::string& extension)
{
    for (const char* video : {"mp4", "mkv", "webm"})
        if (strcasecmp(extension.c_str(), video) == 0)
            return true;
    return false;
}

void keSetCaptureMode(bool on)
{
    irr::ITimer* timer = deviceTimer();
    // With no timer there is nothing to restart later, so the flag is cleared too.
    if (!timer)
    {
        g_timerStopped = false;
        return;
    }
    if (on)
    {
        // Irrlicht counts stops, so a second stop would leave the timer standing after the single
        // start below. Turning the mode on again only sets the time back to 0.
        if (!g_timerStopped)
        {
            timer->stop();
            g_timerStopped = true;
        }
        timer->setTime(0);
        // The engine clock reads the timer as set: frame c's time exactly.
        keEngineDevice()->timerOrigin = 0u;
        return;
    }
    // Undoes only a stop made here; turning the mode off when it was never on leaves the timer
    // alone.
    if (g_timerStopped)
    {
        timer->start();
        g_timerStopped = false;
    }
}

bool keCaptureMode()
{
    return g_timerStopped;
}

void keSetCaptureTime(int ms)
{
    // Clamped because a negative time would become a huge one as unsigned.
    if (irr::ITimer* timer = deviceTimer())
        timer->setTime(irr::u32(std::max(0, ms)));
}

int keDemoCapture(const char* path, const char* name, const SKeDemoCaptureOptions& options)
{
    KeEngineDevice* engine = keEngineDevice();
    if (!engine || !engine->device)
    {
        keReport(KE_LOG_ERROR | KE_REPORT_BOX, -1, "Fail to load %s", path ? path : "(no path)");
        return -1;
    }
    SCaptureRun run{path, keSplitCaptureName(name ? name : ""), {}, options,
                    effectiveFps(options.fps)};
    // Loading moves the working directory to the demo's folder; the frames
    // go where the name pointed when the capture was asked for.
    run.name = run.given;
    std::error_code ec;
    // If the absolute path cannot be found, the name stays as given.
    const fs::path absolute = fs::absolute(run.given.base, ec);
    if (!ec)
        run.name.base = absolute.lexically_normal().string();
    keLog(KE_LOG_INFO, "Start capturing: basename='%s' ext='%s' fps=%f", run.given.base.c_str(),
          run.given.extension.c_str(), run.fps);

    SKeDemo demo;
    // A load result of 1 ends the call with 0, without capturing; other nonzero results are
    // failures. Capture mode is not yet on, so the timer needs no restoring here.
    if (const int loaded = keDemoLoadForPlaying(demo, path); loaded != 0)
        return loaded == 1 ? 0 : -1;

    keSetCaptureMode(true);
    // The result is held back so that the clock restarts and the demo is unloaded after a failed
    // capture as well.
    const int result = captureFrames(demo, run);
    keSetCaptureMode(false);
    keStopFade();
    keDemoUnload(demo);
    return result;
}

// Shorthand that leaves the frame range and the progress line at their defaults.
int keDemoCapture(const char* path, int startPart, const char* name, double fps)
{
    SKeDemoCaptureOptions options;
    options.startPart = startPart;
    options.fps = fps;
    return keDemoCapture(path, name, options);
}
