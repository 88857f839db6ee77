/*
 * Sends a line to syslog and then to an optional tap guarded by one mutex.
 */
#include <obrix/Util/SystemLog.h>

#include <syslog.h>

#include <mutex>

namespace obrix {

namespace {

std::mutex& tapMutex() {
    static std::mutex mutex;
    return mutex;
}

SystemLog::Tap& tap() {
    static SystemLog::Tap installed;
    return installed;
}

}  // namespace

void SystemLog::write(const std::string& line) {
    // The fixed format keeps percent signs in the line from being read as directives.
    syslog(LOG_NOTICE, "%s", line.c_str());
    Tap copy;
    {
        std::lock_guard lock(tapMutex());
        copy = tap();
    }
    // Called outside the lock, so a tap may itself log or replace the tap.
    if (copy) copy(line);
}

void SystemLog::setTap(Tap installed) {
    std::lock_guard lock(tapMutex());
    tap() = std::move(installed);
}

}  // namespace obrix
