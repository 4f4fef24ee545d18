// A simulated desktop with a loopback web server configured as the maker's site.
#pragma once

#include <QByteArray>
#include <functional>
#include <string>

#include "app/base/Preferences.h"
#include "app/prompts/ScriptedPromptUi.h"
#include "app/support/SimFixture.h"
#include "net/Http.h"
#include "support/HttpServer.h"
#include "support/QtWait.h"

namespace gridmoor::test {

class PhoneHomeFixture : public SimFixture {
  protected:
    PhoneHomeFixture() {
        Preferences::setSite(server.base().toStdString());
        // Every route answers what `answer` holds at the time of the request.
        for (const char* path : {"/news/gridmoor.json", "/api/usage"}) {
            server.route(path, [this, path](const testing::HttpServer::Request&) {
                return std::string(path) == "/api/usage" ? usageAnswer : newsAnswer;
            });
        }
    }

    // Runs `start` and waits until the server has `requests` more requests and every reply has
    // been handled.
    void exchange(const std::function<void()>& start, std::size_t requests = 1) {
        const std::size_t before = server.requests().size();
        start();
        EXPECT_TRUE(testing::pumpUntil(
            [&] { return server.requests().size() >= before + requests && net::inFlight() == 0; }));
    }

    bool appReady = testing::ensureCoreApplication();
    testing::HttpServer server;
    ScriptedPromptUi prompts;
    testing::HttpServer::Response newsAnswer = testing::HttpServer::answer(200, R"({"items":[]})");
    testing::HttpServer::Response usageAnswer = testing::HttpServer::answer(200, "");
};

}  // namespace gridmoor::test
