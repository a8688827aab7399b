// The stream socket between the engine and the Layout plug-in: the plug-in
// listens, the engine connects and sends its standard output there.
#pragma once

#include <optional>
#include <string>

// "$XDG_RUNTIME_DIR/kest_engine", or "/tmp/kest-<uid>/kest_engine" when there
// is no runtime directory. With createDir the fallback folder is made (0700).
std::optional<std::string> keLayoutSocketPath(bool createDir = false);

// Connects to the plug-in and makes standard output write there: unbuffered,
// every "\n" sent as "\r\n". The socket and its peer must belong to this user.
// When the peer goes away later, output falls back to the original standard
// output; the process never blocks on it or dies from SIGPIPE.
// On failure standard output is unchanged and *error says why.
bool keRedirectStdoutToLayout(std::string* error);

// Whether standard output currently goes to the plug-in.
bool keStdoutGoesToLayout();

// Server side (the plug-in, and tests): a listening socket at path, replacing a
// stale one. Returns the descriptor or -1.
int keListenLayoutSocket(const std::string& path);

// Server-side helpers: accept one peer, read what it sent (0 at its end, -1 on
// error), close a descriptor, remove the socket file.
int keAcceptLayoutConnection(int server, int timeoutMs = -1);
long keReceiveLayoutBytes(int connection, char* buffer, size_t size);
void keCloseLayoutSocket(int fd);
void keRemoveLayoutSocket(const std::string& path);
