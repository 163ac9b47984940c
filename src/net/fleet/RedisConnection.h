// One blocking connection to Redis (hiredis), with time limits on connecting and on each
// reply, so a store that hangs costs its caller a bounded wait. Used from one thread.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "net/fleet/RedisUrl.h"

struct redisContext;

namespace hf::net {

struct RedisReply {
  enum class Type { Nil, String, Integer, Array, Status, Error };
  Type type = Type::Nil;
  std::string str;  // String, Status, Error
  long long integer = 0;
  std::vector<RedisReply> elements;  // Array
};

class RedisConnection {
 public:
  RedisConnection();
  ~RedisConnection();
  RedisConnection(const RedisConnection&) = delete;
  RedisConnection& operator=(const RedisConnection&) = delete;

  // Connects and selects the URL's database; false with `error` set.
  bool Connect(const RedisUrl& url, std::chrono::milliseconds timeout, std::string& error);
  bool connected() const { return context_ != nullptr; }
  void Close();

  // Sends every command in one write and reads their replies in order. False with `error`
  // set when the connection failed (it is closed then); a command Redis refuses comes back
  // as a reply of type Error instead.
  bool Pipeline(const std::vector<std::vector<std::string>>& commands, std::vector<RedisReply>& replies,
                std::string& error);
  bool Command(const std::vector<std::string>& command, RedisReply& reply, std::string& error);

 private:
  redisContext* context_ = nullptr;
};

}  // namespace hf::net
