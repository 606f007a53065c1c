#pragma once
// The player's message queue. Windows has one per thread; here it joins what can arrive:
// the quit message, the batch-mode window's commands (SIGINT and SIGTERM choose its
// "E&xit") and, while SDL's video runs, the game window's events as window messages.

// Ends the message loop once it is taken; the code is the loop's result.
void PostPlayerQuitMessage(int exitCode);

// Takes one message and dispatches it. With block set, waits until one arrives. True when
// a message was taken; quit is set when it was the quit message, with its code.
bool TakePlayerMessage(bool block, bool& quit, int& exitCode);

// Sleeps up to the time given; an event for the game window, or a signal that reaches
// this thread, ends the sleep early.
void WaitForPlayerInput(int milliseconds);

// Tests: forgets a posted quit.
void ResetPlayerMessageQueue();
