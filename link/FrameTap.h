#pragma once
// A watcher of the raw bytes of every frame that CScope::FetchFrame accepts (2048 to 2050
// bytes, before they are decoded), for those that keep them: savro-monitor --save, and the
// window, which saves the frame it shows and tells a repeated frame. None is set by default.
using FrameTap = void (*)(void* context, const unsigned char* bytes, int length);

void SetFrameTap(FrameTap tap, void* context);
