/*
 * Looks for signs of a sound server first and of an ALSA device second, without opening either,
 * and sets ALSOFT_DRIVERS when both are absent.
 */
#include "platform/KeSoundOutput.h"

#include <cstdlib>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

bool isSocket(const std::string& path)
{
    struct stat status
    {
    };
    return stat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
}

bool hasSoundServer()
{
    // A non-empty PULSE_SERVER is taken at its word, since it may name a server on another machine
    // that has no local socket.
    if (const char* server = std::getenv("PULSE_SERVER"); server && *server)
        return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime)
        return false;
    const std::string dir = runtime;
    return isSocket(dir + "/pulse/native") || isSocket(dir + "/pipewire-0");
}

// ALSA names playback devices pcmC<card>D<device>p.
bool hasAlsaPlayback()
{
    DIR* dir = opendir("/dev/snd");
    if (!dir)
        return false;
    bool found = false;
    while (const dirent* entry = readdir(dir))
    {
        const std::string name = entry->d_name;
        // pcmC0D0p matches, while the capture device pcmC0D0c does not. The prefix test comes
        // first, so back() never sees an empty name.
        if (name.rfind("pcmC", 0) == 0 && name.back() == 'p')
        {
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}

} // namespace

bool keHasSoundOutput()
{
    return hasSoundServer() || hasAlsaPlayback();
}

bool keChooseSilentAudioWhenNoOutput()
{
    if (const char* chosen = std::getenv("ALSOFT_DRIVERS"); chosen && *chosen)
        return false;
    if (keHasSoundOutput())
        return false;
    return setenv("ALSOFT_DRIVERS", "null", 0) == 0;
}
