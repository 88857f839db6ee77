#pragma once

#include <memory>
#include <string>

namespace obrix::platform {

class Bundle;

// An image resource of a bundle, known by its name and file.
class Image {
public:
    Image(std::string name, std::string path) : name_(std::move(name)), path_(std::move(path)) {}

    // The image "name" of the bundle (name.png, then name.svg); nothing when the bundle has none.
    static std::shared_ptr<Image> imageNamed(const std::string& name, const std::shared_ptr<Bundle>& bundle);

    const std::string& name() const { return name_; }
    const std::string& path() const { return path_; }

private:
    std::string name_;
    std::string path_;
};

}  // namespace obrix::platform
