#pragma once

namespace ombrix {

// The C library's allocator, set once at start before any thread runs: blocks
// of 128 KiB and more come straight from the system and go back to it when
// freed. By default glibc raises that limit to the largest block freed so far
// (up to 32 MiB), so after the first full-screen frame every later frame, its
// texture upload and its PNG buffer land in the heap and stay there.
void configureAllocator();

// Hands free heap pages back to the system. Called when a long step that
// churned through large buffers has ended (a capture closed, a merge done);
// costs a few milliseconds, so never on the way to a first frame.
void releaseFreeMemory();

} // namespace ombrix
