#pragma once

#include <functional>
#include <string>

namespace obrix {

// Lines that go to the system log directly, beside the framework's Logger (the RSA toolkit's status lines).
// A line never carries key material or a password.
class SystemLog {
public:
    using Tap = std::function<void(const std::string& line)>;

    // Writes the line to syslog at notice level, and hands it to the tap when one is set.
    static void write(const std::string& line);

    // A copy of every line for the host (tests read the lines through it); an empty function removes it.
    static void setTap(Tap tap);
};

}  // namespace obrix
