/*
 * Answers the backend's HTTP calls by turning them into store look-ups and JSON replies. The
 * constructor registers the routes on http_, then creates front_, whose callback passes each
 * request to http_ on a worker; Start only opens the address. Login returns the session token that
 * the title-data route later expects as a bearer token, and the play routes get the same store,
 * room key and error log through a context. Handlers run on the front's workers, so the store, the
 * log sink and the atomic counter are used from several threads.
 */
#include "services/BackendServer.h"

#include <httplib.h>

#include <chrono>

#include <nlohmann/json.hpp>

#include "services/BackendProtocol.h"
#include "services/BackendReplies.h"
#include "services/BackendStore.h"
#include "services/HttpFront.h"
#include "services/PlayRoutes.h"
#include "services/RoomTicket.h"
#include "services/RoutedHttpServer.h"
#include "services/Sha256.h"

namespace hf::services {
namespace {

using nlohmann::json;

const char* StatusText(int status) {
  switch (status) {
    case 400:
      return "the request is malformed";
    case 404:
      return "no such endpoint";
    case 405:
      return "the method is not allowed here";
    case 413:
      return "the request body is too large";
    default:
      return "the request was refused";
  }
}

}  // namespace

HttpLimits BackendServer::DefaultLimits() {
  HttpLimits l;
  l.maxBodyBytes = protocol::kMaxBodyBytes;
  return l;
}

BackendServer::BackendServer(BackendStore& store, BackendLogSink log, const HttpLimits& limits,
                             BackendServerOptions options)
    : store_(store),
      log_(std::move(log)),
      options_(std::move(options)),
      http_(std::make_unique<RoutedHttpServer>()) {
  // Routes come first, so the handlers are in place before the front can pass on a request. The
  // callback below copies the write timeout because limits is a reference that may not outlive the
  // constructor.
  Routes();
  front_ = std::make_unique<HttpFront>(
      limits, [this, writeMs = limits.writeTimeoutMs](int fd, const std::string& request,
                                                      const std::string& peer, bool closeAfter) {
        return http_->Serve(fd, request, peer, closeAfter, writeMs);
      });
}

// Stops explicitly while all members are alive: requests_ is declared after front_ and so is
// destroyed before it, yet the logger adds to it from the front's workers.
BackendServer::~BackendServer() {
  Stop();
}

void BackendServer::Log(BackendLogLevel level, const std::string& line) const {
  if (log_) log_(level, line);
}

void BackendServer::Routes() {
  // The front has already held the body to the limit; the library checks it again.
  http_->set_payload_max_length(protocol::kMaxBodyBytes);
  http_->set_logger([this](const httplib::Request&, const httplib::Response&) {
    // Relaxed order is enough for a tally that no other data depends on.
    requests_.fetch_add(1, std::memory_order_relaxed);
  });
  // Statuses set by the library itself (404 route, 413 body too large, 400 bad request)
  // get the same JSON error shape as the handlers' own.
  http_->set_error_handler([](const httplib::Request&, httplib::Response& res) {
    // The library also comes here for error statuses set by the handlers through Fail. A body
    // already present is kept, so a 404 "AccountNotFound" does not turn into "NotFound".
    if (!res.body.empty()) return;
    const char* code = res.status == 413   ? "RequestTooLarge"
                       : res.status == 404 ? "NotFound"
                       : res.status == 405 ? "MethodNotAllowed"
                                           : "InvalidRequest";
    Fail(res, res.status, code, StatusText(res.status));
  });
  http_->set_exception_handler(
      [this](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
        std::string what = "unknown";
        // Rethrowing gives access to the exception's text; anything not derived from
        // std::exception stays "unknown". The text goes to the log only, and the client gets a
        // fixed message.
        try {
          std::rethrow_exception(ep);
        } catch (const std::exception& e) {
          what = e.what();
        } catch (...) {
        }
        Log(BackendLogLevel::Error, "request failed: " + what);
        Fail(res, 500, "InternalError", "the request could not be served");
      });

  http_->Post(protocol::kLoginWithDevicePath, [this](const httplib::Request& req,
                                                     httplib::Response& res) {
    // With exceptions off, bad JSON gives a discarded value and is answered with 400 here, instead
    // of reaching the exception handler as a 500.
    json body = json::parse(req.body, nullptr, /*allow_exceptions=*/false);
    if (body.is_discarded() || !body.is_object()) {
      Fail(res, 400, "InvalidRequest", "the body is not a JSON object");
      return;
    }
    std::string titleId, deviceName, deviceId, problem;
    // The checks stop at the first failure, so problem describes one field. deviceName may be
    // empty but must be present.
    if (!StringField(body, "titleId", protocol::kMaxTitleIdLength, false, titleId, problem) ||
        !StringField(body, "deviceId", protocol::kMaxDeviceIdLength, false, deviceId, problem) ||
        !StringField(body, "deviceName", protocol::kMaxDeviceNameLength, true, deviceName,
                     problem)) {
      Fail(res, 400, "InvalidRequest", problem);
      return;
    }
    auto create = body.find("createAccount");
    if (create != body.end() && !create->is_boolean()) {
      Fail(res, 400, "InvalidRequest", "\"createAccount\" must be true or false");
      return;
    }
    // A missing createAccount counts as false, so login never creates an account unasked.
    bool createAccount = create != body.end() && create->get<bool>();

    DeviceLogin login;
    std::string error;
    switch (store_.LoginWithDevice(deviceId, deviceName, createAccount, login, error)) {
      case LoginOutcome::Ok: {
        Log(BackendLogLevel::Info, "login: account " + std::to_string(login.accountId) +
                                       (login.newlyCreated ? " created" : "") + " for device " +
                                       Fingerprint(deviceId) + ", session " +
                                       Fingerprint(login.sessionToken));
        json reply{{"accountId", login.accountId},
                   {"newlyCreated", login.newlyCreated},
                   {"sessionToken", login.sessionToken}};
        // The ticket gets an absolute expiry: at second 1000 with a lifetime of 600, 1600 is
        // signed in. It is based on UnixSecondsNow, so options_.clock does not shift it.
        if (!options_.roomKey.empty()) {
          reply["roomTicket"] = IssueRoomTicket(options_.roomKey, login.accountId,
                                                UnixSecondsNow() + options_.ticketLifetimeSeconds);
        }
        Reply(res, 200, reply);
        return;
      }
      case LoginOutcome::NoAccount:
        Fail(res, 404, "AccountNotFound", "no account is linked to this device");
        return;
      case LoginOutcome::Failed:
        Log(BackendLogLevel::Error,
            "login for device " + Fingerprint(deviceId) + " failed: " + error);
        Fail(res, 500, "InternalError", "the login could not be stored");
        return;
    }
  });

  http_->Get(protocol::kTitleDataPath, [this](const httplib::Request& req, httplib::Response& res) {
    std::string token = BearerToken(req), error;
    if (token.empty()) {
      Fail(res, 401, "NotAuthenticated", "a session token is required");
      return;
    }
    std::optional<std::int64_t> account = store_.AccountForSession(token, error);
    if (!account) {
      // An empty error means the store worked but knows no such session, hence 401; a text in
      // error means the look-up itself failed, hence 500.
      if (!error.empty()) {
        Log(BackendLogLevel::Error, "session look-up failed: " + error);
        Fail(res, 500, "InternalError", "the session could not be checked");
      } else {
        Fail(res, 401, "NotAuthenticated", "the session token is not valid");
      }
      return;
    }
    std::map<std::string, std::string> data;
    if (!store_.GetTitleData(data, error)) {
      Log(BackendLogLevel::Error, "title data read failed: " + error);
      Fail(res, 500, "InternalError", "the title data could not be read");
      return;
    }
    Reply(res, 200, json{{"data", data}});
  });

  PlayRoutesContext play;
  play.store = &store_;
  play.roomKey = options_.roomKey;
  play.clock = options_.clock ? options_.clock : [] {
    return static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                         std::chrono::system_clock::now().time_since_epoch())
                                         .count());
  };
  play.logError = [this](const std::string& line) { Log(BackendLogLevel::Error, line); };
  AddPlayRoutes(*http_, std::move(play));
}

bool BackendServer::Start(const std::string& host, std::uint16_t port, std::string& error) {
  // The port is read back from the front because 0 asks for a free one. After a failed bind host_
  // and port_ keep their old values.
  if (!front_->Start(host, port, error)) return false;
  host_ = host;
  port_ = front_->port();
  Log(BackendLogLevel::Info, "listening on " + host_ + ":" + std::to_string(port_));
  return true;
}

void BackendServer::Stop() {
  front_->Stop();
}

std::uint64_t BackendServer::requestCount() const {
  // Requests the front refuses do not pass through the logger of http_, so their count is added
  // here.
  return requests_.load(std::memory_order_relaxed) + front_->refusedCount();
}

std::size_t BackendServer::openConnections() const {
  return front_->openConnections();
}

std::string BackendServer::url() const {
  // The wildcard address is for listening, not for connecting, so it is replaced by loopback, as
  // is an empty host before Start.
  std::string host = host_.empty() || host_ == "0.0.0.0" ? "127.0.0.1" : host_;
  return "http://" + host + ":" + std::to_string(port_);
}

}  // namespace hf::services
