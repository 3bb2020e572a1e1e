/*
 * Two start-up choices made from their arguments alone: whether to delay, and which rectangle to
 * cover. An empty monitor list gives the view's.
 */
#include "host/startup.h"

#include <algorithm>

bool IsDelaySwitch(ds_string_view commandLine) { return commandLine == u"-d"; }

ScreenRect HostScreenRect(std::span<const MonitorRecord> monitors, const ScreenRect& viewRect) {
  const auto primary = std::find_if(monitors.begin(), monitors.end(), [](const MonitorRecord& m) {
    return m.rect.left == 0 && m.rect.top == 0;
  });
  return primary == monitors.end() ? viewRect : primary->rect;
}
