#pragma once

class QQuickWindow;

// What development runs ask of the app through the environment, once the root view is loaded:
// NARVEX_SCREENSHOT (a PNG of the window, refreshed), NARVEX_BENCH_FIRST_FRAME (the first
// screen's frame and peak memory, then quit) and NARVEX_BENCH_FRAMES (frame times). Only a
// build with the screenshot tool or the benchmarks compiles it (NARVEX_DEV_HOOKS); a release
// build has none of it.
void installDevelopmentHooks(QQuickWindow* window);
