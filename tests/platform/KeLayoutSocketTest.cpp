/*
 * Checks the redirection of standard output to a socket named kest_engine under XDG_RUNTIME_DIR.
 * One test plays both ends in a death-test child, which reports the step that failed by an exit
 * code from 10 to 14. The other puts a plain file in the socket's place and expects a refusal that
 * leaves standard output alone.
 */
#include "platform/KeLayoutSocket.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace fs = std::filesystem;

namespace
{

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs in a child process (standard output is replaced for good there):
// connect, let the peer hang up, keep printing. Exit 0 when every line went
// where it should.
void peerHangsUp(const fs::path& dir)
{
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    const fs::path fallback = dir / "stdout.txt";
    if (!std::freopen(fallback.c_str(), "w", stdout))
        std::exit(10);
    const int server = keListenLayoutSocket((dir / "kest_engine").string());
    std::string error;
    // The redirect connects before the accept below runs in the same thread; the connection waits
    // in the listener's queue until then.
    if (server < 0 || !keRedirectStdoutToLayout(&error))
        std::exit(11);
    const int peer = keAcceptLayoutConnection(server, 1000);
    if (peer < 0)
        std::exit(12);
    std::fputs("one\n", stdout);
    char received[16] = {};
    // The newline arrives as CR LF, so four printed characters become five bytes. The zeroed
    // buffer terminates the string.
    if (keReceiveLayoutBytes(peer, received, sizeof received) != 5 ||
        std::string(received) != "one\r\n")
        std::exit(13);
    keCloseLayoutSocket(peer);
    std::fputs("two\n", stdout); // the peer is gone: no SIGPIPE, back to standard output
    std::fputs("three\n", stdout);
    // There is no fflush before this read, so each line must have reached the file by itself.
    const std::string rest = readFile(fallback);
    if (rest != "WARN : Layout socket closed; output continues here\ntwo\nthree\n")
        std::exit(14);
    std::exit(0);
}

TEST(LayoutSocket, OutputReturnsToStandardOutputWhenThePeerHangsUp)
{
    const fs::path dir = fs::temp_directory_path() / "kest-socket-test";
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
    EXPECT_EXIT(peerHangsUp(dir), testing::ExitedWithCode(0), "");
    fs::remove_all(dir);
}

TEST(LayoutSocket, SocketOfTheWrongKindIsRefused)
{
    const fs::path dir = fs::temp_directory_path() / "kest-socket-test-file";
    fs::remove_all(dir);
    fs::create_directories(dir);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    std::ofstream(dir / "kest_engine") << "not a socket";
    std::string error;
    EXPECT_FALSE(keRedirectStdoutToLayout(&error));
    EXPECT_NE(error.find("is not a socket of this user"), std::string::npos) << error;
    EXPECT_FALSE(keStdoutGoesToLayout());
    // This test sets the variable in the test process itself, not in a child, so it would
    // otherwise leak into later tests.
    unsetenv("XDG_RUNTIME_DIR");
    fs::remove_all(dir);
}

} // namespace
