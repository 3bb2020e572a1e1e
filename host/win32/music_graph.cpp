#include "host/win32/music_graph.h"

#include <dshow.h>

#include <algorithm>
#include <vector>

namespace {

template <typename T>
void Release(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

// The store's paths are UTF-8.
std::wstring Widen(const std::string& text) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                    static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) return {};
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                      wide.data(), n);
  return wide;
}

}  // namespace

struct MusicGraph::Interfaces {
  IGraphBuilder* graph = nullptr;
  IMediaControl* control = nullptr;
  IMediaSeeking* seeking = nullptr;
  IMediaEventEx* events = nullptr;
  IBasicAudio* audio = nullptr;
  // The source filter of the track playing, taken out when the next is added.
  IBaseFilter* source = nullptr;
};

MusicGraph::MusicGraph(HWND eventWindow) : com_(std::make_unique<Interfaces>()) {
  const HRESULT init = CoInitialize(nullptr);
  comInitialised_ = SUCCEEDED(init);
  if (!comInitialised_) return;
  Interfaces& c = *com_;
  if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                              reinterpret_cast<void**>(&c.graph))))
    return;
  if (FAILED(c.graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&c.control))))
    return;
  if (FAILED(c.graph->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&c.seeking))))
    return;
  if (FAILED(c.graph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&c.events))))
    return;
  if (FAILED(c.graph->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&c.audio)))) return;
  c.events->SetNotifyWindow(reinterpret_cast<OAHWND>(eventWindow), kMusicGraphMessage, 0);
}

MusicGraph::~MusicGraph() {
  Interfaces& c = *com_;
  if (c.control) c.control->Stop();
  Release(c.source);
  Release(c.audio);
  Release(c.events);
  Release(c.seeking);
  Release(c.control);
  Release(c.graph);
  if (comInitialised_) CoUninitialize();
}

bool MusicGraph::Complete() const {
  const Interfaces& c = *com_;
  return c.graph && c.control && c.seeking && c.events && c.audio;
}

bool MusicGraph::Play(const std::string& path) {
  if (!com_->graph) return false;
  const std::wstring wide = Widen(path);
  if (wide.empty()) return false;
  playing_ = PlayFromSource(wide) || RenderByPath(wide);
  // A track that starts while held waits for the release.
  if (playing_ && held_ && com_->control) com_->control->Pause();
  return playing_;
}

void MusicGraph::Hold(bool held) {
  if (held == held_) return;
  held_ = held;
  if (!playing_ || !com_->control) return;
  if (held) {
    com_->control->Pause();
  } else {
    com_->control->Run();
  }
}

// A new source filter for the file; the filters already in the graph are
// taken out and put back, which disconnects them, so rendering the source
// reuses the decoder and renderer of the track before.
bool MusicGraph::PlayFromSource(const std::wstring& path) {
  Interfaces& c = *com_;
  IBaseFilter* source = nullptr;
  if (FAILED(c.graph->AddSourceFilter(path.c_str(), path.c_str(), &source))) return false;
  IPin* output = nullptr;
  if (FAILED(source->FindPin(L"Output", &output))) {
    c.graph->RemoveFilter(source);
    source->Release();
    return false;
  }
  if (c.control) c.control->Stop();
  // Only one source stays in the graph: a track that repeats for days must
  // not leave a filter (and an open file) behind each time.
  DropSource();
  c.source = source;

  std::vector<IBaseFilter*> filters;
  IEnumFilters* list = nullptr;
  if (SUCCEEDED(c.graph->EnumFilters(&list))) {
    IBaseFilter* filter = nullptr;
    while (list->Next(1, &filter, nullptr) == S_OK) filters.push_back(filter);
    list->Release();
  }
  if (filters.empty()) {
    output->Release();
    return false;
  }
  // Taken out and added back after the walk: the list must not change under it.
  for (IBaseFilter* filter : filters) {
    FILTER_INFO info{};
    if (SUCCEEDED(filter->QueryFilterInfo(&info))) {
      if (info.pGraph) info.pGraph->Release();
      c.graph->RemoveFilter(filter);
      c.graph->AddFilter(filter, info.achName);
    }
    filter->Release();
  }

  const HRESULT rendered = c.graph->Render(output);
  output->Release();
  if (c.seeking) {
    LONGLONG start = 0;
    c.seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr,
                            AM_SEEKING_NoPositioning);
  }
  const bool ran = c.control && SUCCEEDED(c.control->Run());
  return SUCCEEDED(rendered) && ran;
}

// The graph builds the whole chain from the file's name.
bool MusicGraph::RenderByPath(const std::wstring& path) {
  Interfaces& c = *com_;
  if (c.control) c.control->Stop();
  DropSource();
  const HRESULT rendered = c.graph->RenderFile(path.c_str(), nullptr);
  // The source it added carries the file's name: found again, it is taken
  // out before the next track as the other way's sources are.
  c.graph->FindFilterByName(path.c_str(), &c.source);
  const bool ran = c.control && SUCCEEDED(c.control->Run());
  return SUCCEEDED(rendered) && ran;
}

void MusicGraph::DropSource() {
  Interfaces& c = *com_;
  if (!c.source) return;
  c.graph->RemoveFilter(c.source);
  Release(c.source);
}

// The source goes too, so that the track's file is no longer held open and
// the store can remove it.
void MusicGraph::Stop() {
  playing_ = false;
  if (com_->control) com_->control->Stop();
  if (com_->graph) DropSource();
}

void MusicGraph::SetVolume(long volume) {
  if (com_->audio)
    com_->audio->put_Volume(std::clamp<long>(volume, audio::kSilence, audio::kFullVolume));
}

audio::MusicEvent MusicGraph::TakeEvent() {
  IMediaEventEx* events = com_->events;
  if (!events) return audio::MusicEvent::None;
  long code = 0;
  LONG_PTR first = 0;
  LONG_PTR second = 0;
  if (events->GetEvent(&code, &first, &second, 0) != S_OK) return audio::MusicEvent::None;
  events->FreeEventParams(code, first, second);
  return code == EC_COMPLETE ? audio::MusicEvent::Completed : audio::MusicEvent::Other;
}
