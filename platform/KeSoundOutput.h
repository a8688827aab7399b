// Whether this machine has somewhere to play sound, asked before the audio
// library starts: OpenAL Soft picks its backend once per process, and on a
// machine without a sound card or sound server the one it picks fails to
// open. Choosing its silent backend then keeps music playing at real-time
// pace, so the viewer, demos and their tests run headless.
#pragma once

// True when a sound server socket (PulseAudio, PipeWire) or an ALSA playback
// device exists.
bool keHasSoundOutput();

// Asks OpenAL Soft for its silent ("null") backend when nothing can play
// sound and the user has not chosen a backend (ALSOFT_DRIVERS). Call before
// the first audio call of the process. True when the silent backend was chosen.
bool keChooseSilentAudioWhenNoOutput();
