#pragma once

// Drops the offscreen platform's notices that it cannot set a window's opacity or raise it
// (printed for every animation step of a fading window); every other message goes on as before.
void silenceOffscreenPlatformNotices();
