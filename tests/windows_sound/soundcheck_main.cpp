// pellucide-soundcheck: drives the player's sound backends directly (the
// DirectSound output, the DirectShow music graph and the track store) and
// plays a fixed sequence of tones for a recording to be measured.
//
//   pellucide-soundcheck [TRACK]
//   pellucide-soundcheck embed PLAYER SCENE OUT
//
// TRACK is a compressed track (an MP3 of a 523 Hz tone); without it a WAV of
// that tone is made here. Every sound is followed by silence, in this order:
//   ds-full    440 Hz, 0.8 s, sound buffer at volume 0, centre
//   ds-quiet   the same at volume -2000
//   ds-left    the same at volume 0, pan full left
//   ds-right   the same, pan full right
//   ds-loop    a 0.25 s buffer of 660 Hz looping for about 1.2 s
//   ds-cut     330 Hz, 2 s, stopped after about 0.5 s
//   ds-rewound the same rewound and played whole
//   ds-master  as ds-full with the master volume at -2000
//   music-a    TRACK (523 Hz) through the music graph at volume 0
//   music-b    a WAV of 784 Hz, 1.0 s, after music-a completed
//   music-quiet TRACK again at graph volume -2000
// The second form writes OUT, a copy of the player PLAYER that carries the
// scene document SCENE instead of its own.
// Each line of output is "PASS name", "FAIL name: detail" or "SOUND name";
// the exit code is 0 only when every check passes.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "host/win32/music_graph.h"
#include "host/win32/sound_output.h"
#include "host/win32/track_store.h"

namespace {

int g_failures = 0;

void Report(bool ok, const std::string& name, const std::string& detail = "") {
  if (!ok) ++g_failures;
  std::printf("%s %s%s%s\n", ok ? "PASS" : "FAIL", name.c_str(), detail.empty() ? "" : ": ",
              detail.c_str());
  std::fflush(stdout);
}

void Announce(const char* name) {
  std::printf("SOUND %s\n", name);
  std::fflush(stdout);
}

std::string Narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

constexpr double kPi = 3.14159265358979323846;

// 16-bit stereo samples of a sine at half scale.
std::vector<uint8_t> Tone(double hz, double seconds, uint32_t rate = 44100) {
  const size_t frames = static_cast<size_t>(seconds * rate);
  std::vector<uint8_t> bytes(frames * 4);
  for (size_t i = 0; i < frames; ++i) {
    const auto v = static_cast<int16_t>(std::lround(16383.0 * std::sin(2 * kPi * hz * i / rate)));
    for (int ch = 0; ch < 2; ++ch) std::memcpy(&bytes[i * 4 + ch * 2], &v, 2);
  }
  return bytes;
}

constexpr audio::PcmFormat kStereo16{2, 44100, 16, 4};

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

std::vector<uint8_t> WavFile(const std::vector<uint8_t>& samples) {
  std::vector<uint8_t> out;
  auto tag = [&](const char* t) { out.insert(out.end(), t, t + 4); };
  tag("RIFF");
  Put32(out, static_cast<uint32_t>(36 + samples.size()));
  tag("WAVE");
  tag("fmt ");
  Put32(out, 16);
  Put16(out, 1);
  Put16(out, kStereo16.channels);
  Put32(out, kStereo16.samplesPerSecond);
  Put32(out, kStereo16.samplesPerSecond * kStereo16.blockAlign);
  Put16(out, kStereo16.blockAlign);
  Put16(out, kStereo16.bitsPerSample);
  tag("data");
  Put32(out, static_cast<uint32_t>(samples.size()));
  out.insert(out.end(), samples.begin(), samples.end());
  return out;
}

std::vector<uint8_t> ReadFileBytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

MusicGraph* g_music = nullptr;
int g_completed = 0;
int g_otherEvents = 0;

LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kMusicGraphMessage && g_music) {
    const audio::MusicEvent event = g_music->TakeEvent();
    if (event == audio::MusicEvent::Completed) ++g_completed;
    if (event == audio::MusicEvent::Other) ++g_otherEvents;
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

// Pumps messages until `done` or the time is up; true when `done`.
template <typename Condition>
bool WaitFor(Condition done, DWORD milliseconds) {
  const ULONGLONG end = GetTickCount64() + milliseconds;
  while (!done()) {
    if (GetTickCount64() > end) return false;
    Pump();
    Sleep(10);
  }
  return true;
}

void Pause(DWORD milliseconds) {
  WaitFor([] { return false; }, milliseconds);
}

std::set<std::wstring> ListFolder(const std::wstring& folder) {
  std::set<std::wstring> names;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + L"*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    names.insert(data.cFileName);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return names;
}

std::wstring TempFolder() {
  wchar_t temp[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  return std::wstring(temp, n);
}

bool IsFolder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

std::wstring FileName(const std::string& path) {
  const std::wstring wide = Widen(path);
  return wide.substr(wide.find_last_of(L'\\') + 1);
}

std::vector<uint8_t> Contents(const std::string& path) { return ReadFileBytes(path.c_str()); }

// What is wrong with the folder's access list, which should give access to
// this user and the system only; empty when nothing is.
std::string AccessProblem(const std::wstring& folder) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
    return "the access list cannot be read";
  std::string problem;
  wchar_t* text = nullptr;
  std::string sddl = "?";
  if (ConvertSecurityDescriptorToStringSecurityDescriptorW(
          descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr)) {
    sddl = Narrow(text);
    LocalFree(text);
  }
  // Whether the list is marked protected is not asked: Wine does not keep
  // the mark. The entries themselves show who may open the folder.
  if (!dacl) {
    problem = "no access list (everyone may open it)";
  } else {
    // Every entry grants to this user or the system, nobody else.
    HANDLE token = nullptr;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size);
    GetTokenInformation(token, TokenUser, user.data(), size, &size);
    CloseHandle(token);
    PSID self = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
    PSID system = nullptr;
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    AllocateAndInitializeSid(&nt, 1, SECURITY_LOCAL_SYSTEM_RID, 0, 0, 0, 0, 0, 0, 0, &system);
    bool selfSeen = false;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
      void* ace = nullptr;
      if (!GetAce(dacl, i, &ace)) continue;
      auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
      if (allowed->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
      PSID sid = &allowed->SidStart;
      if (EqualSid(sid, self)) {
        selfSeen = true;
      } else if (!EqualSid(sid, system)) {
        problem = "someone else may open it: " + sddl;
      }
    }
    if (problem.empty() && !selfSeen) problem = "this user has no entry: " + sddl;
    FreeSid(system);
  }
  LocalFree(descriptor);
  return problem;
}

void CheckTrackStore() {
  const std::wstring temp = TempFolder();
  const std::set<std::wstring> before = ListFolder(temp);

  {
    TempTrackStore store;
    Report(store.Folder().empty(), "store: no folder before the first track");
    const std::vector<uint8_t> bytes{1, 2, 3, 4, 5};
    const std::string first = store.Write(bytes, ".mp3");
    const std::wstring folder = store.Folder();
    Report(!first.empty() && IsFolder(folder), "store: first track makes the folder",
           Narrow(folder));
    Report(folder.size() > temp.size() && folder.compare(0, temp.size(), temp) == 0 &&
               folder.find(L'\\', temp.size()) == folder.size() - 1,
           "store: the folder is one level under the temporary folder", Narrow(folder));
    Report(!before.contains(folder.substr(temp.size(), folder.size() - temp.size() - 1)),
           "store: the folder is new");
    Report(Contents(first) == bytes, "store: the file holds the track's bytes");
    const std::string problem = AccessProblem(folder.substr(0, folder.size() - 1));
    Report(problem.empty(), "store: only this user and the system may open the folder", problem);

    // Extensions: kept only when they are audio the media platform plays.
    struct Case {
      const char* given;
      const char* kept;
    };
    const Case cases[] = {
        {".mp3", ".mp3"},   {".wav", ".wav"}, {".wma", ".wma"}, {".mid", ".mid"},
        {".aiff", ".aiff"}, {"", ""},         {".MP3", ""},     {".exe", ""},
        {".lnk", ""},       {"mp3", ""},      {".mp3.exe", ""}, {"..\\..\\x.mp3", ""},
        {".mp3\\", ""},     {".", ""},
    };
    std::set<std::wstring> names{FileName(first)};
    bool unique = true;
    for (const Case& c : cases) {
      const std::string path = store.Write(bytes, c.given);
      const std::wstring name = FileName(path);
      const std::wstring dir = Widen(path.substr(0, path.find_last_of('\\') + 1));
      const size_t dot = name.find(L'.');
      const std::wstring kept = dot == std::wstring::npos ? L"" : name.substr(dot);
      Report(!path.empty() && dir == folder && kept == Widen(c.kept),
             std::string("store: extension \"") + c.given + "\"",
             "wrote " + path + ", extension kept \"" + Narrow(kept) + "\"");
      unique = names.insert(name).second && unique;
    }
    Report(unique, "store: every track gets a file of its own");
    const std::set<std::wstring> inFolder = ListFolder(folder);
    Report(inFolder.size() == names.size() + 2, "store: the folder holds only the tracks",
           std::to_string(inFolder.size() - 2) + " files for " + std::to_string(names.size()));

    // Two stores never share a folder.
    TempTrackStore other;
    other.Write(bytes, ".wav");
    Report(!other.Folder().empty() && other.Folder() != folder,
           "store: a second store has a folder of its own");
    other.RemoveAll();

    store.RemoveAll();
    Report(!IsFolder(folder) && GetFileAttributesW(Widen(first).c_str()) == INVALID_FILE_ATTRIBUTES,
           "store: RemoveAll takes the files and the folder");
    const std::string again = store.Write(bytes, ".wav");
    Report(!again.empty() && store.Folder() != folder && IsFolder(store.Folder()),
           "store: a track after RemoveAll goes to a new folder");
  }
  Report(ListFolder(temp) == before,
         "store: the temporary folder is as before once stores are gone");

  // A folder that is already there is never taken over, and its files stay
  // as they were.
  const std::wstring taken = L"pellucide-soundcheck-taken";
  CreateDirectoryW((temp + taken).c_str(), nullptr);
  const std::wstring marker = temp + taken + L"\\track1.mp3";
  HANDLE file = CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(file, "keep", 4, &written, nullptr);
  CloseHandle(file);
  {
    int calls = 0;
    TempTrackStore store([&] { return ++calls == 1 ? taken : L"pellucide-soundcheck-fresh"; });
    const std::string path = store.Write(std::vector<uint8_t>{9, 9}, ".mp3");
    Report(Widen(path) == temp + L"pellucide-soundcheck-fresh\\track1.mp3",
           "store: an existing folder is passed over", path);
    Report(Contents(Narrow(marker)) == std::vector<uint8_t>{'k', 'e', 'e', 'p'},
           "store: the existing folder's file is untouched");
  }
  {
    TempTrackStore store([&] { return taken; });
    Report(store.Write(std::vector<uint8_t>{9}, ".mp3").empty(),
           "store: no folder of its own, no track");
    // Names that are not one part of a path are never used.
    const wchar_t* bad[] = {L"..", L"a\\b", L"..\\x", L"", L"c:x"};
    int next = 0;
    TempTrackStore odd([&] { return std::wstring(bad[next++ % 5]); });
    Report(odd.Write(std::vector<uint8_t>{9}, ".mp3").empty() &&
               ListFolder(temp).size() == before.size() + 1,
           "store: folder names are one part of a path");
  }
  DeleteFileW(marker.c_str());
  RemoveDirectoryW((temp + taken).c_str());
  Report(ListFolder(temp) == before, "store: nothing is left in the temporary folder");
}

// Plays a buffer once and waits for its end.
bool PlayOnce(audio::SoundBuffer& sound, const char* name) {
  Announce(name);
  sound.Rewind();
  sound.Play(false);
  const bool started = sound.IsPlaying();
  const bool ended = WaitFor([&] { return !sound.IsPlaying(); }, 20000);
  Pause(500);
  return started && ended;
}

void CheckDirectSound(HWND window) {
  Report(PrimarySoundBuffer() == nullptr && SoundDevice() == nullptr,
         "dsound: no device before start");
  const bool started = StartSoundOutput(window);
  Report(started, "dsound: StartSoundOutput");
  audio::AudioDevice* device = SoundDevice();
  if (!started || !device || !PrimarySoundBuffer()) return;

  // Formats DirectSound cannot take give no buffer.
  const std::vector<uint8_t> some(4000, 0);
  struct Refused {
    const char* what;
    audio::PcmFormat format;
    size_t bytes;
  };
  const Refused refused[] = {
      {"no channels", {0, 44100, 16, 0}, 4000},
      {"24 bits", {2, 44100, 24, 6}, 3996},
      {"block size not matching", {2, 44100, 16, 2}, 4000},
      {"rate 0", {2, 0, 16, 4}, 4000},
      {"rate 1000000", {2, 1000000, 16, 4}, 4000},
      {"no samples", {2, 44100, 16, 4}, 0},
      {"less than one frame", {2, 44100, 16, 4}, 3},
  };
  for (const Refused& r : refused) {
    Report(device->CreateBuffer(r.format, std::span(some).first(r.bytes)) == nullptr,
           std::string("dsound: refuses ") + r.what);
  }

  const std::vector<uint8_t> tone = Tone(440, 0.8);
  auto sound = device->CreateBuffer(kStereo16, tone);
  Report(sound != nullptr, "dsound: CreateBuffer of a 440 Hz tone");
  if (!sound) return;
  Report(!sound->IsPlaying(), "dsound: a new buffer is not playing");
  // Values beyond what the device takes are clamped, not refused: the
  // sounds below at 0 and full pan are set after these.
  sound->SetVolume(5000);
  sound->SetPan(-20000);

  sound->SetVolume(0);
  sound->SetPan(0);
  Report(PlayOnce(*sound, "ds-full"), "dsound: plays once and ends");
  sound->SetVolume(-2000);
  Report(PlayOnce(*sound, "ds-quiet"), "dsound: plays at -2000");
  sound->SetVolume(0);
  sound->SetPan(audio::kPanLeft - 5000);
  Report(PlayOnce(*sound, "ds-left"), "dsound: plays panned left");
  sound->SetPan(audio::kPanRight + 5000);
  Report(PlayOnce(*sound, "ds-right"), "dsound: plays panned right");
  sound->SetPan(0);

  auto loop = device->CreateBuffer(kStereo16, Tone(660, 0.25));
  Report(loop != nullptr, "dsound: CreateBuffer of a 660 Hz loop");
  if (loop) {
    Announce("ds-loop");
    loop->Play(true);
    Pause(1200);
    Report(loop->IsPlaying(), "dsound: a looping buffer plays on past its end");
    loop->Stop();
    Report(!loop->IsPlaying(), "dsound: Stop ends it");
    Pause(500);
  }

  // Stopped part way, then rewound: the next play is the whole buffer again.
  auto longer = device->CreateBuffer(kStereo16, Tone(330, 2.0));
  Report(longer != nullptr, "dsound: CreateBuffer of a 2 s tone");
  if (longer) {
    Announce("ds-cut");
    longer->Play(false);
    Pause(500);
    longer->Stop();
    Pause(500);
    Report(PlayOnce(*longer, "ds-rewound"), "dsound: plays again after a stop and rewind");
  }

  PrimarySoundBuffer()->SetVolume(-2000);
  Report(PlayOnce(*sound, "ds-master"), "dsound: plays with the master volume at -2000");
  device->SetMasterVolume(audio::kFullVolume);
}

void CheckMusic(HWND window, const std::vector<uint8_t>& trackA, const char* extensionA) {
  TempTrackStore store;
  const std::wstring temp = TempFolder();
  {
    MusicGraph music(window);
    g_music = &music;
    Report(music.Complete(), "music: graph and interfaces made");
    Pump();
    Report(music.TakeEvent() == audio::MusicEvent::None, "music: no event before a track");
    Report(!music.Play("C:\\no such folder\\none.mp3"), "music: a missing file does not play");
    const std::string junk = store.Write(std::vector<uint8_t>(3000, 0x5A), ".mp3");
    Report(!music.Play(junk), "music: a file that is no audio does not play");

    const std::string a = store.Write(trackA, extensionA);
    const std::string b = store.Write(WavFile(Tone(784, 1.0)), ".wav");
    Report(!a.empty() && !b.empty(), "music: tracks written to the store");
    music.SetVolume(audio::kFullVolume);

    struct Step {
      const char* name;
      const std::string& path;
      long volume;
    };
    const Step steps[] = {
        {"music-a", a, audio::kFullVolume},
        {"music-b", b, audio::kFullVolume},
        {"music-quiet", a, -2000},
    };
    for (const Step& step : steps) {
      g_completed = 0;
      music.SetVolume(step.volume);
      Announce(step.name);
      const bool playing = music.Play(step.path);
      Report(playing, std::string("music: ") + step.name + " plays");
      const bool completed = playing && WaitFor([] { return g_completed > 0; }, 30000);
      Report(completed, std::string("music: ") + step.name + " completes");
      // The completion comes a little before the last samples are heard.
      Pause(800);
    }
    music.Stop();
    g_music = nullptr;
  }
  // The graph is gone, so are its open files: the store can remove them.
  const std::wstring folder = store.Folder();
  store.RemoveAll();
  Report(!folder.empty() && !IsFolder(folder), "music: the store's folder goes after the graph");
}

}  // namespace

// A copy of the player that carries another scene document (resource 107
// of type "DDS", in whatever language the player has it).
int EmbedScene(const char* player, const char* scene, const char* out) {
  const std::vector<uint8_t> bytes = ReadFileBytes(scene);
  const std::wstring from = Widen(player), to = Widen(out);
  if (bytes.empty() || !CopyFileW(from.c_str(), to.c_str(), FALSE)) return 2;
  std::vector<WORD> languages;
  if (HMODULE module = LoadLibraryExW(from.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)) {
    EnumResourceLanguagesW(
        module, L"DDS", MAKEINTRESOURCEW(107),
        [](HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR list) -> BOOL {
          reinterpret_cast<std::vector<WORD>*>(list)->push_back(language);
          return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&languages));
    FreeLibrary(module);
  }
  if (languages.empty()) return 3;
  HANDLE update = BeginUpdateResourceW(to.c_str(), FALSE);
  if (!update) return 4;
  bool ok = true;
  for (WORD language : languages) {
    ok = UpdateResourceW(update, L"DDS", MAKEINTRESOURCEW(107), language,
                         const_cast<uint8_t*>(bytes.data()), static_cast<DWORD>(bytes.size())) &&
         ok;
  }
  return EndUpdateResourceW(update, !ok) && ok ? 0 : 5;
}

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "embed") == 0) return EmbedScene(argv[2], argv[3], argv[4]);
  CheckTrackStore();

  WNDCLASSW wc{};
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"PellucideSoundCheck";
  RegisterClassW(&wc);
  HWND window = CreateWindowW(wc.lpszClassName, L"soundcheck", WS_OVERLAPPED, 0, 0, 64, 64, nullptr,
                              nullptr, wc.hInstance, nullptr);
  Report(window != nullptr, "window");

  // Some silence first: the recording misses its first moments.
  Pause(1500);
  CheckDirectSound(window);

  std::vector<uint8_t> trackA;
  const char* extension = ".mp3";
  if (argc > 1) trackA = ReadFileBytes(argv[1]);
  if (trackA.empty()) {
    trackA = WavFile(Tone(523.25, 1.0));
    extension = ".wav";
  }
  CheckMusic(window, trackA, extension);

  StopSoundOutput();
  ReleaseSoundOutput();
  Report(PrimarySoundBuffer() == nullptr, "dsound: released");
  DestroyWindow(window);
  std::printf("%d failure(s)\n", g_failures);
  return g_failures == 0 ? 0 : 1;
}
