// One radio phrase: the key shown in the list and sent over the network, the line shown
// in the chat and the sound played.
#pragma once

#include <string>

namespace hf::engine {
class AudioClip;
}

namespace hf {

struct RadioData {
  std::string name;
  std::string chatMessage;
  engine::AudioClip* sound = nullptr;
};

}  // namespace hf
