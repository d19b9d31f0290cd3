// The console key test behind early exit (option x): answers at once,
// never waits, and leaves the terminal as it found it.
#pragma once

// Puts the terminal on the standard input into a mode where single keys can
// be seen without Enter and are not echoed (output processing is left
// alone, so console messages look as always). Nothing happens when the
// standard input is not a terminal, or when the program runs in the
// background (touching the terminal then would stop the process). Safe to
// call more than once.
void Keyboard_Open();
// Restores the terminal state saved by Keyboard_Open. Also runs at exit and
// on the usual termination signals, so no path leaves the terminal raw.
void Keyboard_Close();

// Whether a key has been hit and not yet read; never blocks. Without a
// terminal, a byte waiting in a pipe on the standard input counts as a key
// (so a script can stop a render); a plain file on the standard input, or
// the end of the input, means no key, ever. Call Keyboard_Open first.
bool Key_Hit();
// Consumes the key Key_Hit saw; returns it, or -1 when there was none.
int Read_Key();

// RAII form for the render loop.
struct Keyboard_Session {
    Keyboard_Session() { Keyboard_Open(); }
    ~Keyboard_Session() { Keyboard_Close(); }
    Keyboard_Session(const Keyboard_Session &) = delete;
    Keyboard_Session &operator=(const Keyboard_Session &) = delete;
};
