// Running a Lua script against the engine's command table.
#pragma once

// Runs the script file; 0, or -1 when it could not be loaded or failed.
int keRunScript(const char* scriptPath);
