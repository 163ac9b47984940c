/*
 * Runs commands over one blocking hiredis connection and copies the replies into values that do
 * not depend on hiredis memory. Connect must succeed first, and a single command is a pipeline of
 * one. A failed send or read closes the connection, so later commands report "not connected" until
 * the next Connect; an error reply from the server is returned like any other reply.
 */
#include "net/fleet/RedisConnection.h"

#include <hiredis/hiredis.h>
#include <sys/time.h>

namespace hf::net {

namespace {

timeval ToTimeval(std::chrono::milliseconds ms) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(ms.count() / 1000);
  // The remainder in microseconds: 1500 ms gives 1 s and 500000 us.
  tv.tv_usec = static_cast<suseconds_t>((ms.count() % 1000) * 1000);
  return tv;
}

RedisReply Convert(const redisReply* r) {
  RedisReply out;
  switch (r->type) {
    case REDIS_REPLY_STRING:
      out.type = RedisReply::Type::String;
      out.str.assign(r->str, r->len);
      break;
    case REDIS_REPLY_STATUS:
      out.type = RedisReply::Type::Status;
      out.str.assign(r->str, r->len);
      break;
    case REDIS_REPLY_ERROR:
      out.type = RedisReply::Type::Error;
      out.str.assign(r->str, r->len);
      break;
    case REDIS_REPLY_INTEGER:
      out.type = RedisReply::Type::Integer;
      out.integer = r->integer;
      break;
    case REDIS_REPLY_ARRAY:
      out.type = RedisReply::Type::Array;
      for (std::size_t i = 0; i < r->elements; ++i) out.elements.push_back(Convert(r->element[i]));
      break;
    // Reply types without a case above also end up as Nil.
    default: out.type = RedisReply::Type::Nil; break;
  }
  return out;
}

}  // namespace

RedisConnection::RedisConnection() = default;
RedisConnection::~RedisConnection() { Close(); }

void RedisConnection::Close() {
  if (context_) redisFree(context_);
  context_ = nullptr;
}

bool RedisConnection::Connect(const RedisUrl& url, std::chrono::milliseconds timeout, std::string& error) {
  Close();
  redisContext* c = redisConnectWithTimeout(url.host.c_str(), url.port, ToTimeval(timeout));
  // On a failed connect hiredis usually still returns a context, which holds the reason and must
  // be freed.
  if (!c || c->err) {
    error = c ? c->errstr : "out of memory";
    if (c) redisFree(c);
    return false;
  }
  redisSetTimeout(c, ToTimeval(timeout));
  context_ = c;
  if (url.db != 0) {
    RedisReply reply;
    if (!Command({"SELECT", std::to_string(url.db)}, reply, error)) return false;
    // Command returns true for an error reply, so a refused SELECT shows only in the reply's type.
    if (reply.type == RedisReply::Type::Error) {
      error = "SELECT " + std::to_string(url.db) + ": " + reply.str;
      Close();
      return false;
    }
  }
  return true;
}

bool RedisConnection::Pipeline(const std::vector<std::vector<std::string>>& commands,
                               std::vector<RedisReply>& replies, std::string& error) {
  replies.clear();
  if (!context_) {
    error = "not connected";
    return false;
  }
  std::vector<const char*> argv;
  std::vector<std::size_t> lengths;
  for (const auto& command : commands) {
    argv.clear();
    lengths.clear();
    for (const auto& arg : command) {
      argv.push_back(arg.data());
      lengths.push_back(arg.size());
    }
    // The pointers are borrowed from `commands`; hiredis copies the arguments into its output
    // buffer here. Explicit lengths let an argument contain zero bytes.
    if (redisAppendCommandArgv(context_, static_cast<int>(argv.size()), argv.data(), lengths.data()) != REDIS_OK) {
      error = context_->errstr;
      Close();
      return false;
    }
  }
  // Replies arrive in command order, one for each. The first redisGetReply also sends what was
  // buffered.
  for (std::size_t i = 0; i < commands.size(); ++i) {
    void* raw = nullptr;
    if (redisGetReply(context_, &raw) != REDIS_OK || raw == nullptr) {
      // The text is copied before Close frees the context that owns it.
      error = context_->err ? context_->errstr : "no reply";
      Close();
      return false;
    }
    auto* reply = static_cast<redisReply*>(raw);
    replies.push_back(Convert(reply));
    freeReplyObject(reply);
  }
  return true;
}

bool RedisConnection::Command(const std::vector<std::string>& command, RedisReply& reply, std::string& error) {
  std::vector<RedisReply> replies;
  if (!Pipeline({command}, replies, error)) return false;
  reply = std::move(replies.front());
  return true;
}

}  // namespace hf::net
