// The SDL window with its OpenGL 3.3 core context and Dear ImGui set up on both.
#pragma once

#include <string>

struct SDL_Window;

namespace hf::client {

class Window {
 public:
  // Throws std::runtime_error with a message a user can act on: no display, no
  // OpenGL 3.3 context.
  Window(const std::string& title, int width, int height, bool fullscreen, bool vsync);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  SDL_Window* handle() const { return window_; }
  // The drawable size in pixels.
  void Size(int& width, int& height) const;
  void ToggleFullscreen();
  void BeginFrame();  // a new ImGui frame
  void Render();      // ImGui drawn into the back buffer
  void Present();     // buffers swapped

 private:
  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
  bool imgui_ = false;
};

}  // namespace hf::client
