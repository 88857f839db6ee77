// The test merchant app as the desktop starts it with a URL for its scheme: it hands the URL to the
// instance that runs (the test) over the session bus and ends.
//   obrix-test-merchant-relay --bundle DIR URL ...
#include <memory>
#include <string>
#include <vector>

#include <obrix/Platform/UI/Application.h>
#include <obrix/Platform/UI/ApplicationDelegate.h>

#include "Platform/Foundation/Bundle.h"

namespace {

// When no test runs, this start is the instance itself: it has nobody to hand the URLs to and ends.
class EndAtOnce : public obrix::platform::ApplicationDelegate {
public:
    void applicationDidFinishLaunching(obrix::platform::Application& application) override { application.quit(3); }
    bool openURL(obrix::platform::Application&, const std::string&, const nlohmann::ordered_json&) override {
        return false;
    }
};

}  // namespace

int main(int argc, char** argv) {
    std::string bundle;
    std::vector<char*> rest = {argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--bundle" && i + 1 < argc) bundle = argv[++i];
        else rest.push_back(argv[i]);
    }
    auto application = obrix::platform::Application::sharedApplication();
    if (!bundle.empty()) application->setMainBundle(std::make_shared<obrix::platform::Bundle>(bundle));
    application->setDelegate(std::make_shared<EndAtOnce>());
    const int count = static_cast<int>(rest.size());
    rest.push_back(nullptr);
    return application->run(count, rest.data());
}
