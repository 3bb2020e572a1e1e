// The example scene played through a round of its slides on the recording
// device: in steady drawing no frame locks a managed buffer or texture (a
// lock of one waits until the device has drawn the frames queued before it).
// Whatever is rewritten every frame is dynamic and locked with discard; the
// rest is written only when it changes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "gfx/recording/recording_device.h"
#include "scene/scene_document.h"
#include "scene/slide_show.h"
#include "tests/example_scene.h"
#include "tests/test_services.h"

namespace {

struct FrameLocks {
  int slide = -1;
  size_t dynamic = 0, managed = 0;
};

TEST(SteadyLocks, NoFrameOfTheExampleSceneLocksAManagedResource) {
  const std::vector<uint8_t> bytes = ExampleSceneBytes();
  ASSERT_FALSE(bytes.empty()) << PELLUCIDE_EXAMPLE_SCENE;
  TestServices services(1280, 1024);
  gfx::RecordingDevice& device = services.device;
  device.SetRecording(false);
  auto root = LoadSceneDocument(bytes.data(), bytes.size());
  ASSERT_TRUE(root);
  for (auto& s : root->slides) s->Build();
  float length = 0;
  for (auto& s : root->slides) length += s ? s->TotalTime() : 0;
  // A whole round and the switch back to the first slide.
  const int frames = static_cast<int>(std::min(length, 600.0f) * 30) + 60;

  std::vector<FrameLocks> perFrame;
  std::vector<int> switches;
  const DS_SlideContainer* shown = nullptr;
  for (int i = 0; i < frames; ++i) {
    const size_t dynamic0 = device.LockCount(gfx::Pool::Default);
    const size_t managed0 = device.LockCount(gfx::Pool::Managed);
    root->Advance(static_cast<float>(i) / 30.0f);
    device.BeginScene();
    root->Render(0);
    device.EndScene();
    FrameLocks f;
    for (size_t s = 0; s < root->slides.size(); ++s) {
      if (root->slides[s] == root->current) f.slide = static_cast<int>(s);
    }
    f.dynamic = device.LockCount(gfx::Pool::Default) - dynamic0;
    f.managed = device.LockCount(gfx::Pool::Managed) - managed0;
    perFrame.push_back(f);
    if (root->current.get() != shown) {
      switches.push_back(i);
      shown = root->current.get();
    }
  }
  ASSERT_GE(switches.size(), 2u) << "the round never switched slides";

  // A slide's first frames make and fill what it draws with.
  std::vector<bool> steady(perFrame.size(), true);
  for (int s : switches) {
    for (int k = s; k < std::min(frames, s + 3); ++k) steady[static_cast<size_t>(k)] = false;
  }
  const int slides = static_cast<int>(root->slides.size());
  std::vector<size_t> steadyFrames(static_cast<size_t>(slides)), dynamicLocks(steadyFrames);
  for (size_t i = 0; i < perFrame.size(); ++i) {
    const FrameLocks& f = perFrame[i];
    if (!steady[i] || f.slide < 0) continue;
    EXPECT_EQ(f.managed, 0u) << "frame " << i << " of slide " << f.slide;
    ++steadyFrames[static_cast<size_t>(f.slide)];
    dynamicLocks[static_cast<size_t>(f.slide)] += f.dynamic;
  }
  for (int s = 0; s < slides; ++s) {
    const auto n = steadyFrames[static_cast<size_t>(s)];
    EXPECT_GT(n, 0u) << "slide " << s << " was never drawn steadily";
    if (n == 0) continue;
    std::printf("slide %d: %.1f dynamic locks per frame over %zu frames\n", s,
                static_cast<double>(dynamicLocks[static_cast<size_t>(s)]) / static_cast<double>(n),
                n);
  }
}

}  // namespace
