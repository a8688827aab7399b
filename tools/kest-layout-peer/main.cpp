// Plays the Layout plug-in's side of the link with a running engine:
//   listen  - the socket server that receives the engine's output
//   frame   - sends Layout's current frame to the engine window
//   window  - a top-level window titled like Layout's main window
// Tests use it; so can anyone checking the link by hand.
#include "platform/KeLayoutSocket.h"
#include "platform/KeX11.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace
{

// Returns 2, so a command can end with `return usage();` and a bad command line stays distinct
// from a command that failed, which gives 1.
int usage()
{
    std::fputs("usage: kest-layout-peer listen [--socket PATH] [--out FILE] [--connections N]\n"
               "                                [--close-after BYTES] [--seconds N]\n"
               "       kest-layout-peer frame --title TEXT FRAME\n"
               "       kest-layout-peer window --title TEXT [--seconds N]\n"
               "       kest-layout-peer key --title TEXT KEYNAME\n",
               stderr);
    return 2;
}

// One set of options serves all the commands: an option that a command doesn't use is parsed and
// then ignored. The positional views point into argv, which lives as long as the process.
struct Args
{
    std::vector<std::string_view> positional;
    std::string socket, out, title;
    long connections = 1;
    // A negative value means no limit. Zero would hang up on each client before reading a byte.
    long closeAfter = -1;
    // For `listen` this is the wait for each connection, for `window` the time the window stays
    // up.
    long seconds = 30;
};

// Starts at 2 because argv[1] is the command. A known option that lacks its value falls through
// the chain to the "--" test, so it fails just like an unknown option.
bool parse(int argc, char** argv, Args& args)
{
    for (int i = 2; i < argc; ++i)
    {
        const std::string_view a = argv[i];
        // Steps i onto the value, so the loop's own increment then passes it. The next word is
        // taken whatever it looks like, even if it starts with "--".
        auto value = [&](std::string& out)
        {
            if (i + 1 >= argc)
                return false;
            out = argv[++i];
            return true;
        };
        std::string number;
        if (a == "--socket" && value(args.socket))
            continue;
        if (a == "--out" && value(args.out))
            continue;
        if (a == "--title" && value(args.title))
            continue;
        if (a == "--connections" && value(number))
            args.connections = std::atol(number.c_str());
        else if (a == "--close-after" && value(number))
            args.closeAfter = std::atol(number.c_str());
        else if (a == "--seconds" && value(number))
            args.seconds = std::atol(number.c_str());
        else if (a.starts_with("--"))
            return false;
        else
            args.positional.push_back(a);
    }
    return true;
}

// Receives one connection into the output until the engine closes it, or
// until closeAfter bytes have arrived (then hangs up on it mid-run).
void receive(int client, std::ostream& out, long closeAfter)
{
    long received = 0;
    char buffer[4096];
    while (closeAfter < 0 || received < closeAfter)
    {
        // Asks for no more than what is left of the limit. With closeAfter 5000 and a full first
        // read of 4096 bytes, the next asks for at most 904, so the output never exceeds the
        // limit.
        size_t want = sizeof buffer;
        if (closeAfter >= 0)
            want = std::min<size_t>(want, static_cast<size_t>(closeAfter - received));
        const long n = keReceiveLayoutBytes(client, buffer, want);
        if (n <= 0)
            break;
        out.write(buffer, n);
        // Flushed after each chunk, so a test can read the output while the connection is still
        // open.
        out.flush();
        received += n;
    }
    keCloseLayoutSocket(client);
}

// Serves the connections one after another, all into the same output. Running out of connections
// early still gives 0, so a caller has to judge by the received bytes.
int listenCommand(const Args& args)
{
    std::string path = args.socket;
    if (path.empty())
    {
        const auto standard = keLayoutSocketPath(true);
        if (!standard)
        {
            std::fputs("kest-layout-peer: no private folder for the socket\n", stderr);
            return 1;
        }
        path = *standard;
    }
    const int server = keListenLayoutSocket(path);
    if (server < 0)
    {
        std::fprintf(stderr, "kest-layout-peer: cannot listen on %s\n", path.c_str());
        return 1;
    }
    std::ofstream file;
    if (!args.out.empty())
        file.open(args.out, std::ios::binary);
    std::ostream& out = args.out.empty() ? static_cast<std::ostream&>(std::cout) : file;
    // Printed only once the socket is listening, and flushed because a pipe would otherwise hold
    // it back: a script can wait for this line before it starts the engine. Without --out it
    // precedes the received bytes on standard output.
    std::printf("listening %s\n", path.c_str());
    std::fflush(stdout);

    for (long i = 0; i < args.connections; ++i)
    {
        // The wait is given anew for each connection: 30 seconds become 30000 here, and three
        // connections can each take that long.
        const int client = keAcceptLayoutConnection(server, static_cast<int>(args.seconds * 1000));
        if (client < 0)
            break;
        receive(client, out, args.closeAfter);
    }
    keCloseLayoutSocket(server);
    keRemoveLayoutSocket(path);
    return 0;
}

// The first top-level window whose title holds `title`, or 0 (said on stderr).
unsigned long findTitledWindow(const KeX11Connection& x, const std::string& title)
{
    // Tested before display() is used, so both callers can pass a connection that did not open.
    if (!x)
    {
        std::fputs("kest-layout-peer: no X display\n", stderr);
        return 0;
    }
    // Any part of the title is enough, so "Layout" also finds "Layout - scene". An empty text
    // would match every title, which is why the callers refuse one first.
    const unsigned long window = keX11FindWindow(
        x.display(), [&](std::string_view t) { return t.find(title) != std::string_view::npos; });
    if (!window)
        std::fprintf(stderr, "kest-layout-peer: no window titled '%s'\n", title.c_str());
    return window;
}

int frameCommand(const Args& args)
{
    if (args.title.empty() || args.positional.size() != 1)
        return usage();
    KeX11Connection x;
    const unsigned long window = findTitledWindow(x, args.title);
    if (!window)
        return 1;
    // The copy into a string supplies the terminating zero that atol needs and a string_view does
    // not promise.
    const long frame = std::atol(std::string(args.positional[0]).c_str());
    return keX11SendClientMessage(x.display(), window, 0x7000, frame) ? 0 : 1;
}

// Presses and releases one key in a window: the synthetic keyboard of the
// process tests.
int keyCommand(const Args& args)
{
    if (args.title.empty() || args.positional.size() != 1)
        return usage();
    KeX11Connection x;
    const unsigned long window = findTitledWindow(x, args.title);
    if (!window)
        return 1;
    if (!keX11SendKey(x.display(), window, std::string(args.positional[0])))
    {
        std::fprintf(stderr, "kest-layout-peer: no key '%s'\n",
                     std::string(args.positional[0]).c_str());
        return 1;
    }
    return 0;
}

int windowCommand(const Args& args)
{
    if (args.title.empty())
        return usage();
    KeX11Connection x;
    if (!x || !keX11CreateWindow(x.display(), args.title))
    {
        std::fputs("kest-layout-peer: cannot create a window\n", stderr);
        return 1;
    }
    // Tells a waiting test that the window now exists and can be looked up by its title.
    std::printf("window %s\n", args.title.c_str());
    std::fflush(stdout);
    // The connection has to stay in scope through the sleep, since an X server by default destroys
    // a client's windows when its connection closes.
    std::this_thread::sleep_for(std::chrono::seconds(args.seconds));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    Args args;
    // Options are parsed before the command is looked at, so a bad option gives the usage text
    // whatever the command is.
    if (!parse(argc, argv, args))
        return usage();
    const std::string_view command = argv[1];
    if (command == "listen")
        return listenCommand(args);
    if (command == "frame")
        return frameCommand(args);
    if (command == "window")
        return windowCommand(args);
    if (command == "key")
        return keyCommand(args);
    return usage();
}
