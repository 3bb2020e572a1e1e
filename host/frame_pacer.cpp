#include "host/frame_pacer.h"

int FrameIntervalForSleepTime(int sleepTime) { return 5 * sleepTime * (sleepTime + 3) + 10; }
