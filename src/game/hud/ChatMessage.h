// Sits on the chat input and forwards what the player submits to the chat.
#pragma once

#include <string>

#include "engine/core/Component.h"

namespace hf {

class ChatMessage : public engine::Component {
 public:
  // Called by the input's end-of-edit event; an empty text sends nothing.
  void SendMessageToChat(std::string message);
};

}  // namespace hf
