// hordefall: the desktop client. The same App a phone runs, on a window: the scene drawn
// with OpenGL, the HUD with Dear ImGui, keyboard and mouse as the phone's touch input.
// Exit codes: 0 the window was closed (or the capture taken), 1 the game could not
// start, 2 a usage error or no usable display, 3 the HUD never showed the --capture-when
// text.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <SDL.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>
#include <glm/glm.hpp>

#include "client/AccountPanel.h"
#include "client/BotPlayers.h"
#include "client/ClientOptions.h"
#include "client/FrameStats.h"
#include "client/ReconnectOverlay.h"
#include "client/GameSession.h"
#include "client/HudRenderer.h"
#include "client/InputMapper.h"
#include "client/NameBars.h"
#include "client/SceneRenderer.h"
#include "client/Window.h"
#include "engine/core/App.h"
#include "engine/input/Input.h"
#include "engine/ui/Screen.h"
#include "engine/ui/Button.h"
#include "game/match/GameModeData.h"
#include "game/match/GameModeDatabase.h"
#include "game/hud/ContextUIMenu.h"
#include "game/lobby/Lobby.h"
#include "game/weapons/WeaponSelection.h"
#include "game/weapons/WeaponSlotElement.h"
#include "net/client/NetworkCallbacks.h"
#include "net/client/RoomClient.h"
#include "sim/LobbyDriver.h"

namespace {

constexpr double kFrameRate = 60;
constexpr const char* kLookPad = "Touchpad";

std::atomic<bool> g_stop{false};
extern "C" void OnStopSignal(int) {
  g_stop.store(true, std::memory_order_relaxed);
}

// The window's pixels as a binary PPM, top row first.
bool WritePicture(const std::string& path, int width, int height) {
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) *
                                    static_cast<std::size_t>(height) * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << width << " " << height << "\n255\n";
  std::size_t row = static_cast<std::size_t>(width) * 3;
  for (int y = height - 1; y >= 0; --y)
    out.write(reinterpret_cast<const char*>(pixels.data() + static_cast<std::size_t>(y) * row),
              static_cast<std::streamsize>(row));
  return static_cast<bool>(out);
}

// The shapes drawn, whether the bloom pass ran, the other players' bodies (all, in view),
// the particles, the first-person weapon's box and whether its flash showed, then
// "control x0 y0 x1 y1 path" per HUD control, "x y w h path|text" per drawn HUD text.
bool WriteHudList(const std::string& path, const std::vector<hf::client::DrawnText>& texts,
                  const hf::client::HudRenderer& hud, const hf::client::SceneRenderer& scene) {
  std::ofstream out(path);
  out << "shapes " << scene.shapesDrawn() << "\n";
  out << "bloom " << (scene.bloomDrawn() ? 1 : 0) << "\n";
  out << "bodies " << scene.bodies() << " " << scene.bodiesDrawn() << "\n";
  out << "particles " << scene.particlesDrawn() << "\n";
  const hf::client::ScreenBox& w = scene.weaponBox();
  out << "weapon " << static_cast<int>(w.x0) << " " << static_cast<int>(w.y0) << " "
      << static_cast<int>(w.x1) << " " << static_cast<int>(w.y1) << "\n";
  out << "flash " << (scene.muzzleFlashDrawn() ? 1 : 0) << "\n";
  for (const auto& c : hud.controls()) {
    out << "control " << static_cast<int>(c.min.x) << " " << static_cast<int>(c.min.y) << " "
        << static_cast<int>(c.max.x) << " " << static_cast<int>(c.max.y) << " " << c.path << "\n";
  }
  for (const auto& t : texts) {
    out << static_cast<int>(t.x) << " " << static_cast<int>(t.y) << " " << static_cast<int>(t.w)
        << " " << static_cast<int>(t.h) << " " << t.path << "|" << t.text << "\n";
  }
  return static_cast<bool>(out);
}

// A number key: the entry of that number in an open menu (the loadout, the radio
// phrases), otherwise the weapon slot.
void PickSlot(hf::engine::App& app, int slot) {
  hf::engine::AppScope scope(app);
  if (hf::ContextUIMenu* menu = hf::ContextUIMenu::Instance.Get(app).Get(); menu && menu->isOpen()) {
    if (slot >= 0 && slot < static_cast<int>(menu->entities.size())) {
      hf::engine::GameObject* entry = menu->entities[static_cast<std::size_t>(slot)].Get();
      if (auto* button = entry ? entry->GetComponentInChildren<hf::engine::Button>() : nullptr)
        button->Click();
    }
    return;
  }
  hf::WeaponSelection* selection = hf::WeaponSelection::Instance.Get(app).Get();
  if (!selection || slot < 0 || slot >= static_cast<int>(selection->weaponSlotElements.size()))
    return;
  if (auto* element = selection->weaponSlotElements[static_cast<std::size_t>(slot)].Get())
    element->OnClick();
}

// In a match with the look pad on (not in a menu), where a click may capture the mouse.
bool InMatch(hf::engine::App& app) {
  return app.input().IsTouchPadEnabled(kLookPad) && app.FindWithTag("SpawnPoint");
}

// What the room-network client tells about its connection.
struct ConnectionWatch : hf::net::NetworkCallbacks {
  bool hadServer = false, dropped = false;
  std::string reason;
  void OnConnectedToServer() override { hadServer = true; }
  void OnDisconnected(const std::string& why) override {
    // Leaving on purpose (the HUD's Leave, quitting) is no loss to tell about.
    if (why == hf::net::RoomClient::kDisconnectedByThisClient) {
      hadServer = false;
      return;
    }
    dropped = true;
    reason = why;
  }
};

// Escape closes an open menu (the loadout or radio list) without choosing: the weapon in
// hand stays. Returns whether there was one.
bool CloseMenu(hf::engine::App& app) {
  hf::engine::AppScope scope(app);
  hf::ContextUIMenu* menu = hf::ContextUIMenu::Instance.Get(app).Get();
  if (!menu || !menu->isOpen()) return false;
  menu->HideList();
  return true;
}

// The room that --create-room asks for: without --mode the lobby's first mode, without
// --map that mode's first map (not the lobby's random preselection).
hf::sim::RoomRequest FirstRoomChoice(hf::Lobby& lobby, const hf::client::ClientOptions& options) {
  hf::sim::RoomRequest request{"", options.mode, options.map,
                               options.bots > 0 ? options.bots + 1 : 0};  // room for the bots
  const hf::engine::Dropdown* modes = lobby.serverSettings.serverMods.Get();
  if (request.mode.empty() && modes && !modes->options().empty())
    request.mode = modes->options().front().text;
  if (request.map.empty() && lobby.gameModeDatabase) {
    const hf::GameModeData* mode = lobby.gameModeDatabase->GetMode(request.mode);
    if (mode && !mode->maps.empty()) request.map = mode->maps.front();
  }
  return request;
}

int Run(const hf::client::ClientOptions& options) {
  std::unique_ptr<hf::client::Window> window;
  std::unique_ptr<hf::client::SceneRenderer> scene;
  try {
    window = std::make_unique<hf::client::Window>("Hordefall", options.width, options.height,
                                                  options.fullscreen, options.vsync);
    scene = std::make_unique<hf::client::SceneRenderer>();
  } catch (const std::exception& e) {
    std::cerr << "hordefall: " << e.what() << "\n";
    return 2;
  }
  std::unique_ptr<hf::client::GameSession> session;
  try {
    session = std::make_unique<hf::client::GameSession>(options, kFrameRate);
  } catch (const std::exception& e) {
    std::cerr << "hordefall: " << e.what() << "\n";
    return 1;
  }
  std::cerr << "hordefall: playing on the " << session->serverName() << "\n";
  SDL_SetWindowTitle(window->handle(), ("Hordefall - " + session->serverName()).c_str());

  hf::client::HudRenderer hud;
  hf::client::InputMapper input(options.mouseScale);
  hf::engine::App& app = session->app();
  bool captured = false;
  ConnectionWatch watch;
  int exitCode = 0;
  session->client().AddCallbacks(&watch);
  std::string notice;
  auto noticeUntil = std::chrono::steady_clock::now();
  bool lobbyActionDone = false;
  int matchFrames = 0;
  bool showFrameTime = false;
  double frameMs = 0;
  using SteadyClock = std::chrono::steady_clock;
  auto frameStart = SteadyClock::now(), gameEnd = frameStart;
  // The frame's work starts when the App's frame does (after the wait for the wall clock),
  // before the room network delivers what arrived.
  app.AddBeforeFrameHook([&frameStart] { frameStart = SteadyClock::now(); }, true);
  app.AddEndFrameHook([&gameEnd] { gameEnd = SteadyClock::now(); });
  // --bench-frames: the frames of a match measured in their parts, once the bots are in.
  hf::client::FrameStats stats;
  bool benching = false;
  auto ms = [](SteadyClock::time_point a, SteadyClock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
  };
  auto start = std::chrono::steady_clock::now();
  int width = options.width, height = options.height;
  // The texts drawn in a frame: the HUD's, the name bars and the notice (kept from frame to
  // frame so that their room is reused).
  std::vector<hf::client::DrawnText> drawn;
  std::string sceneShown;
  int framesSinceList = 0;
  hf::client::AccountPanel accountPanel;

  while (!g_stop.load(std::memory_order_relaxed)) {
    bool toGame = !hud.editing();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      ImGui_ImplSDL2_ProcessEvent(&e);
      if (e.type == SDL_QUIT) g_stop = true;
      if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE && !CloseMenu(app))
        captured = false;
      if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_F11) window->ToggleFullscreen();
      if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_F3) showFrameTime = !showFrameTime;
      if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
        captured = false;
      // A click on the view captures the mouse; one on a HUD control goes to the control.
      if (e.type == SDL_MOUSEBUTTONDOWN && !captured && InMatch(app) &&
          !ImGui::GetIO().WantCaptureMouse &&
          !hud.OverControl(static_cast<float>(e.button.x), static_cast<float>(e.button.y))) {
        captured = true;
        continue;  // the click that captures does not fire
      }
      int slot = -1;
      if (input.Handle(app, e, captured, toGame, slot)) PickSlot(app, slot);
    }
    // Menus and the lobby get the mouse back.
    bool onMap = app.FindWithTag("SpawnPoint") != nullptr;
    if (captured && !(app.input().IsTouchPadEnabled(kLookPad) && onMap)) captured = false;
    SDL_SetRelativeMouseMode(captured ? SDL_TRUE : SDL_FALSE);
    if (!captured) {
      // The pointer for what follows it (a crosshair may), from the lower-left corner; the
      // system pointer shown as the game wants it.
      int mx = 0, my = 0;
      SDL_GetMouseState(&mx, &my);
      app.input().SetPointerPosition(hf::engine::Vector2(static_cast<float>(mx),
                                                         static_cast<float>(height - my)));
      SDL_ShowCursor(app.input().cursorVisible() ? SDL_ENABLE : SDL_DISABLE);
    }
    input.Apply(app, toGame);

    // Held buttons are pressed a second into a match, when its HUD is up to see the press.
    if (!onMap) matchFrames = 0;
    if (!onMap && benching) {
      std::cerr << "hordefall: the match ended before the frames were measured\n";
      exitCode = 1;
      break;
    }
    if (onMap && ++matchFrames > static_cast<int>(kFrameRate))
      for (const std::string& b : options.hold) app.input().SetButton(b, true);
    session->Step();
    auto stepEnd = SteadyClock::now();
    if (options.benchFrames > 0 && !benching && onMap) {
      const hf::client::BotPlayers& bots = session->bots();
      bool allIn = bots.inRoom() == bots.count();
      // Two seconds into the match (its set-up done), with every bot in or after waiting
      // half a minute for them.
      if ((allIn && matchFrames > 2 * static_cast<int>(kFrameRate)) ||
          matchFrames > 30 * static_cast<int>(kFrameRate)) {
        benching = true;
        if (!allIn)
          std::cerr << "hordefall: measuring with " << bots.inRoom() << " of " << bots.count()
                    << " bots in the room\n";
      }
    }
    if (!lobbyActionDone && (options.createRoom || !options.joinRoom.empty())) {
      hf::engine::AppScope scope(app);
      if (hf::Lobby* lobby = hf::sim::ReadyLobby(app, session->client())) {
        std::string problem;
        if (options.createRoom) {
          problem = hf::sim::CreateRoom(app, *lobby, FirstRoomChoice(*lobby, options));
          lobbyActionDone = true;
        } else if (hf::sim::RoomListed(session->client(), options.joinRoom)) {
          problem = hf::sim::JoinRoom(app, *lobby, options.joinRoom);
          lobbyActionDone = true;
        }
        if (!problem.empty()) std::cerr << "hordefall: " << problem << "\n";
      }
    }

    {
      hf::engine::AppScope scope(app);
      accountPanel.Update(app, hf::sim::ReadyLobby(app, session->client()) != nullptr);
    }

    // A server that does not answer, or a connection that drops: the lobby tries again by
    // itself (and a match returns to the lobby); the person is told why on screen.
    if (watch.dropped) {
      notice = watch.hadServer ? "The connection to the " + session->serverName() + " was lost."
                               : "The " + session->serverName() + " does not answer; trying again.";
      noticeUntil = std::chrono::steady_clock::now() + std::chrono::seconds(8);
      std::cerr << "hordefall: " << notice << " (" << watch.reason << ")\n";
      watch.dropped = watch.hadServer = false;
    }

    window->Size(width, height);
    hf::engine::SetScreenSize(
        app, hf::engine::Vector2(static_cast<float>(width), static_cast<float>(height)));
    window->BeginFrame();
    auto sceneStart = SteadyClock::now();
    scene->Draw(app, width, height);
    // Measured, the GL work is waited for so that it counts where it was asked for.
    if (benching) glFinish();
    auto sceneEnd = SteadyClock::now();
    hf::client::DrawHudOverlay(app, hud, {scene->players(), scene->viewProjection(), scene->eye()},
                               static_cast<float>(width), static_cast<float>(height), !captured,
                               drawn);
    accountPanel.Draw(static_cast<float>(width), static_cast<float>(height), drawn);
    if (!notice.empty() && std::chrono::steady_clock::now() < noticeUntil) {
      ImVec2 size = ImGui::CalcTextSize(notice.c_str());
      ImVec2 at((static_cast<float>(width) - size.x) * 0.5f, static_cast<float>(height) * 0.8f);
      ImDrawList* fg = ImGui::GetForegroundDrawList();
      fg->AddRectFilled(ImVec2(at.x - 10, at.y - 6), ImVec2(at.x + size.x + 10, at.y + size.y + 6),
                        IM_COL32(120, 20, 20, 220), 4);
      fg->AddText(at, IM_COL32(255, 255, 255, 255), notice.c_str());
      drawn.push_back({"client/Notice", notice, at.x, at.y, size.x, size.y});
    }
    hf::client::DrawReconnectOverlay(hf::net::RoomClient::Of(app), static_cast<float>(width),
                                     static_cast<float>(height), drawn);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    bool late = options.exitAfter > 0 && seconds >= options.exitAfter;
    bool wanted = false;
    if (!options.captureWhen.empty()) {
      for (const auto& t : drawn)
        wanted = wanted || t.text.find(options.captureWhen) != std::string::npos;
      if (late && !wanted) {
        std::cerr << "hordefall: the HUD did not show '" << options.captureWhen << "' within "
                  << options.exitAfter << " s\n";
        exitCode = 3;
      }
    }
    bool last = late || wanted;
    // The scene each time it changes, so that a log tells where the person went.
    if (app.scene().name() != sceneShown) {
      sceneShown = app.scene().name();
      std::cerr << "hordefall: scene " << sceneShown << "\n";
    }
    // A driver reads the live list for where the widgets are (replaced whole, never half
    // written).
    if (options.hudListLive && ++framesSinceList >= static_cast<int>(kFrameRate / 2)) {
      framesSinceList = 0;
      std::string part = options.hudList + ".part";
      if (WriteHudList(part, drawn, hud, *scene)) std::rename(part.c_str(), options.hudList.c_str());
    }
    if (showFrameTime) {
      char line[64];
      std::snprintf(line, sizeof line, "%.1f ms", frameMs);
      ImGui::GetForegroundDrawList()->AddText(ImVec2(8, 8), IM_COL32(255, 255, 0, 255), line);
    }
    window->Render();
    if (benching) glFinish();
    auto hudEnd = SteadyClock::now();
    // The frame's own work (game, scene, HUD), without the wait for the wall clock.
    frameMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - frameStart)
            .count();
    if (last) {
      if (!options.screenshot.empty() && !WritePicture(options.screenshot, width, height)) {
        std::cerr << "hordefall: cannot write " << options.screenshot << "\n";
        exitCode = 1;
      }
      if (!options.hudList.empty() &&
          !WriteHudList(options.hudList, drawn, hud, *scene)) {
        std::cerr << "hordefall: cannot write " << options.hudList << "\n";
        exitCode = 1;
      }
    }
    window->Present();
    if (benching) {
      hf::client::FrameSample sample;
      using P = hf::client::FramePart;
      sample.ms[static_cast<std::size_t>(P::Game)] = ms(frameStart, gameEnd);
      sample.ms[static_cast<std::size_t>(P::Phones)] = ms(gameEnd, stepEnd);
      sample.ms[static_cast<std::size_t>(P::Scene)] = ms(sceneStart, sceneEnd);
      sample.ms[static_cast<std::size_t>(P::Hud)] =
          ms(stepEnd, sceneStart) + ms(sceneEnd, hudEnd);
      sample.ms[static_cast<std::size_t>(P::Present)] = ms(hudEnd, SteadyClock::now());
      stats.Add(sample);
      if (static_cast<int>(stats.size()) >= options.benchFrames) {
        const hf::net::Room* room = session->client().CurrentRoom();
        stats.Report(std::cout, room ? static_cast<int>(room->players.size()) : 1);
        break;
      }
    }
    if (last) break;
  }
  session->client().RemoveCallbacks(&watch);
  return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  hf::client::ClientOptions options;
  std::vector<std::string> args(argv + 1, argv + argc);
  if (auto exit = hf::client::ParseClientOptions(args, options, std::cout, std::cerr)) return *exit;
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  return Run(options);
}
