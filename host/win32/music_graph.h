#pragma once
// The background music's player: a DirectShow filter graph that renders a
// compressed track given by its file, with the host window told of its
// events.

#include <windows.h>

#include <memory>
#include <string>

#include "audio/audio.h"
#include "host/settings.h"

// The message the graph posts to its event window for each event.
inline constexpr UINT kMusicGraphMessage = WM_APP;

class MusicGraph final : public audio::MusicPlayer, public VolumeTarget {
 public:
  // Initialises COM for the thread and builds the graph with `eventWindow`
  // as the window its events are posted to. A failure stops at that point;
  // every operation then does only what the interfaces it has allow.
  explicit MusicGraph(HWND eventWindow);
  // Stops, then releases the audio, event, seeking and control interfaces
  // and the graph, in that order.
  ~MusicGraph() override;
  MusicGraph(const MusicGraph&) = delete;
  MusicGraph& operator=(const MusicGraph&) = delete;

  // True when the graph and every interface were made.
  bool Complete() const;

  bool Play(const std::string& path) override;
  // Stops the graph and lets go of the track's file.
  void Stop() override;
  void SetVolume(long volume) override;
  audio::MusicEvent TakeEvent() override;
  // Pauses a playing track where it is (nobody sees the wallpaper) and runs
  // it on from there when released; a stopped graph stays stopped.
  void Hold(bool held);

  // The settings' music volume.
  void SetVolume(int32_t hundredthsOfDecibel) override { SetVolume(long{hundredthsOfDecibel}); }

 private:
  struct Interfaces;
  bool PlayFromSource(const std::wstring& path);
  bool RenderByPath(const std::wstring& path);
  void DropSource();

  std::unique_ptr<Interfaces> com_;
  bool comInitialised_ = false;
  bool playing_ = false;  // a track was started and not stopped since
  bool held_ = false;
};
