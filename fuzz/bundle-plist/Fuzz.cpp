// Any bytes as a bundle's Info.plist, XML or binary: read into the info table or refused.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

#include "FuzzCheck.h"
#include "Platform/Foundation/Bundle.h"

using obrix::platform::Bundle;

namespace {

// A bundle folder whose Info.plist is an in-memory file, rewritten for every input.
struct MemoryBundle {
    int fd = -1;
    std::string folder;

    MemoryBundle() {
        fd = memfd_create("Info.plist", 0);
        FUZZ_CHECK(fd >= 0);
        // Under TMPDIR, which scripts/fuzz makes for each run and removes after it, crashed runs included.
        std::string pattern = (std::filesystem::temp_directory_path() / "obrix-fuzz-bundle-XXXXXX").string();
        FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
        folder = pattern;
        std::filesystem::create_symlink("/proc/self/fd/" + std::to_string(fd), folder + "/Info.plist");
    }

    ~MemoryBundle() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        close(fd);
    }

    static MemoryBundle& instance() {
        static MemoryBundle bundle;
        return bundle;
    }

    std::string write(const std::uint8_t* data, std::size_t size) {
        FUZZ_CHECK(ftruncate(fd, 0) == 0);
        for (std::size_t done = 0; done < size;) {
            ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
            FUZZ_CHECK(n > 0);
            done += static_cast<std::size_t>(n);
        }
        return folder + "/Info.plist";
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& memory = MemoryBundle::instance();
    const std::string file = memory.write(data, size);

    auto info = Bundle::readPropertyList(file);
    if (info) (void)info->dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);

    Bundle bundle(memory.folder);
    FUZZ_CHECK(bundle.infoDictionary().is_object());
    if (auto identifier = bundle.bundleIdentifier()) FUZZ_CHECK(bundle.infoDictionary().contains("CFBundleIdentifier"));
    (void)bundle.stringForInfoKey("CFBundleURLTypes");
    return 0;
}
