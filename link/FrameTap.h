#pragma once
// A watcher of the raw bytes of every frame that CScope::FetchFrame accepts (2048 to 2050
// bytes, before they are decoded), for tools that keep them (savro-monitor --save). None is
// set by default; the program itself never sets one.
using FrameTap = void (*)(void* context, const unsigned char* bytes, int length);

void SetFrameTap(FrameTap tap, void* context);
