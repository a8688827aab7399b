// Playing a demo description against its music.
#pragma once

// Plays the demo from startPart (-1: the first part); 0 or -1.
int keRunDemo(const char* demoPath, int startPart);

// Renders the demo at a fixed rate into numbered image files; 0 or -1.
int keRunDemoCapture(const char* demoPath, const char* baseName, double fps);
