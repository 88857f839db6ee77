// Every #include line of src/ and include/ against the layers of docs/ARCHITECTURE.md, read from its table.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace obrix::test {
namespace {

namespace fs = std::filesystem;

// The root of the source tree, set by the build; the paths handled below are relative to it.
const fs::path kSource = OBRIX_TEST_SOURCE_DIR;

// One row of the layer table. A row that says "nothing" keeps mayInclude empty and
// includesEveryLayer false, so it may include just its own layer.
struct Layer {
    std::string name;
    std::vector<std::string> folders;  // "src/Platform/", ...; empty for the layer of everything else
    std::set<std::string> mayInclude;
    bool includesEveryLayer = false;
    // Prefixes of outside headers that belong to this layer alone. The opening bracket is part of
    // the prefix, so it matches from the start of the name.
    std::vector<std::string> ownHeaders;  // "<gtk/", ...
};

std::string trimmed(const std::string& text) {
    auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    // For "  util " the first character kept is at 2 and the last at 5, so 5 - 2 + 1 = 4
    // characters are taken.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Splits a table row at its bars. The row must not be empty, because substr(1) drops the leading
// bar; the closing bar adds no empty cell, so "| a | b |" gives "a" and "b".
std::vector<std::string> cells(const std::string& row) {
    std::vector<std::string> out;
    std::stringstream in(row.substr(1));
    std::string cell;
    while (std::getline(in, cell, '|')) out.push_back(trimmed(cell));
    return out;
}

// Takes the texts between backticks without the backticks and ignores the words around them, so a
// cell can hold prose too. A cell without backticks gives an empty list.
std::vector<std::string> codeSpans(const std::string& cell) {
    std::vector<std::string> out;
    static const std::regex code("`([^`]+)`");
    for (std::sregex_iterator it(cell.begin(), cell.end(), code), end; it != end; ++it) out.push_back((*it)[1]);
    return out;
}

// Splits at commas and drops blank pieces: "security, util" gives "security" and "util". The names
// must match the first column exactly, as refusal compares them as text.
std::vector<std::string> words(const std::string& cell) {
    std::vector<std::string> out;
    std::stringstream in(cell);
    std::string word;
    while (std::getline(in, word, ',')) {
        if (!trimmed(word).empty()) out.push_back(trimmed(word));
    }
    return out;
}

// The rows of the table under "## Layers" whose header begins "| layer | folders | may include |".
std::vector<Layer> layersOf(const fs::path& page) {
    // A page that can't be opened gives no rows, and so an empty list instead of an error; the
    // tests check for that themselves.
    std::ifstream in(page);
    std::vector<Layer> layers;
    std::string line;
    bool inTable = false;
    while (std::getline(in, line)) {
        if (line.rfind("| layer | folders | may include |", 0) == 0) {
            inTable = true;
            continue;
        }
        if (!inTable) continue;
        // The rule under the header also begins with a bar, so it has to be skipped before the
        // rows are read.
        if (line.rfind("|---", 0) == 0) continue;
        // The first line that does not begin with a bar ends the table, so later tables on the
        // page are not read.
        if (line.rfind("|", 0) != 0) break;
        auto row = cells(line);
        // A row needs all four cells: name, folders, what it may include, and its own headers.
        if (row.size() < 4) continue;
        Layer layer;
        layer.name = row[0];
        // Such a row keeps its folders empty, which is how layerOf recognises the layer that takes
        // the paths no other row claims.
        if (row[1].rfind("the rest of", 0) != 0) layer.folders = codeSpans(row[1]);
        if (row[2] == "every layer") {
            layer.includesEveryLayer = true;
        } else if (row[2] != "nothing") {
            auto names = words(row[2]);
            layer.mayInclude.insert(names.begin(), names.end());
        }
        layer.ownHeaders = codeSpans(row[3]);
        layers.push_back(std::move(layer));
    }
    return layers;
}

// Answers from the table which layer a path belongs to and whether an include line is allowed. It
// touches no files itself; refusal asks its exists argument, so the rules can also be tried on
// headers that are not on disk.
class LayerMap {
public:
    explicit LayerMap(std::vector<Layer> layers) : layers_(std::move(layers)) {}

    const std::vector<Layer>& layers() const { return layers_; }

    // Chooses the layer with the longest folder that begins the path, so a folder inside another
    // can have its own layer whatever the order of the rows. Without a match it gives the layer
    // with no folders, or null if there is none. The pointer leads into layers_ and is valid only
    // as long as this map.
    const Layer* layerOf(const std::string& path) const {
        const Layer* found = nullptr;
        std::size_t longest = 0;
        const Layer* rest = nullptr;
        for (const auto& layer : layers_) {
            if (layer.folders.empty()) rest = &layer;
            for (const auto& folder : layer.folders) {
                // On equal length the earlier row stays, since the comparison is strict.
                if (path.rfind(folder, 0) == 0 && folder.size() > longest) {
                    found = &layer;
                    longest = folder.size();
                }
            }
        }
        return found ? found : rest;
    }

    // What is wrong with the include line in the file (both relative to the source tree); nothing when it is
    // fine. exists says whether a path of the tree names a file.
    std::optional<std::string> refusal(const std::string& file, const std::string& line,
                                       const std::function<bool(const std::string&)>& exists) const {
        // Spaces may stand before and after the hash, so "# include" is caught too. The first
        // group tells angle brackets from quotes and the second is the name between them. A line
        // that begins with // does not match.
        static const std::regex include(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
        std::smatch match;
        if (!std::regex_search(line, match, include)) return std::nullopt;
        const bool angled = match[1] == "<";
        const std::string name = match[2];
        const bool isPublic = file.rfind("include/", 0) == 0;
        // May be null when no layer fits the file; the last check then lets the include pass.
        const Layer* from = layerOf(file);
        std::string target;
        if (angled && name.rfind("obrix/", 0) == 0) {
            target = "include/" + name;
            if (!exists(target)) return "<" + name + "> names no public header";
        } else if (angled) {
            // Outside headers are judged by ownership alone: <webkit2/webkit2.h> is refused to the
            // framework although that layer may include every other. A header that no row claims,
            // such as <glib.h>, is open to all.
            for (const auto& layer : layers_) {
                for (const auto& own : layer.ownHeaders) {
                    // Comparing addresses works because from also points into layers_.
                    if (("<" + name).rfind(own, 0) == 0 && &layer != from)
                        return "<" + name + "> belongs to the " + layer.name + " layer alone";
                }
            }
            return std::nullopt;
        } else {
            // Comes before the look-up, so a public header with a quoted include is refused
            // whether or not the file exists.
            if (isPublic) return "public headers include only public headers, as <obrix/...>: \"" + name + "\"";
            // Quoted names start at src/, not at the folder of the including file: "PageScript.h"
            // in src/Controllers/ stands for src/PageScript.h.
            target = "src/" + name;
            if (!exists(target)) return "\"" + name + "\" names no file of src/";
        }
        const Layer* to = layerOf(target);
        // Permission is direct and not passed on: a layer needs the target's name in its own row,
        // even if a layer it may include has it.
        if (!from || !to || from == to || from->includesEveryLayer || from->mayInclude.count(to->name))
            return std::nullopt;
        // For src/Util/Util.cpp and "CardEntry/Model/Visa.h" this reads: the util layer may not
        // include src/CardEntry/Model/Visa.h (card kit).
        return "the " + from->name + " layer may not include " + target + " (" + to->name + ")";
    }

private:
    std::vector<Layer> layers_;
};

// Reads the page again on each call, so the tests share no state.
LayerMap theMap() { return LayerMap(layersOf(kSource / "docs" / "ARCHITECTURE.md")); }

// A folder does not count as existing, just a regular file.
bool existsInTree(const std::string& path) { return fs::is_regular_file(kSource / path); }

TEST(IncludeLayersTest, ThePageNamesTheLayers) {
    LayerMap map = theMap();
    std::set<std::string> names;
    for (const auto& layer : map.layers()) names.insert(layer.name);
    // Compares the whole set, so adding, removing or renaming a layer in the page must be matched
    // here.
    EXPECT_EQ(names, (std::set<std::string>{"framework", "security", "util", "card kit", "platform"}));
    // Stops the test before the next line would follow a null pointer.
    ASSERT_TRUE(map.layerOf("src/Checkout/Payment.cpp"));
    EXPECT_EQ(map.layerOf("src/Checkout/Payment.cpp")->name, "framework") << "a folder no row names";
    EXPECT_EQ(map.layerOf("include/obrix/Platform/UI/View.h")->name, "platform");
}

TEST(IncludeLayersTest, AWrongWayIncludeIsRefused) {
    LayerMap map = theMap();
    // Stands in for a header of a folder that the table does not name, so the rows below can try
    // such a folder without creating it.
    const std::set<std::string> planned = {"src/Checkout/Payment.h"};
    auto exists = [&](const std::string& path) { return planned.count(path) || existsInTree(path); };
    // The including files need not exist, since just their paths are used. The headers they name
    // must exist in the tree or in planned, or the refusal would speak of a missing file instead
    // of a layer.
    const struct {
        const char* what;
        const char* file;
        const char* line;
        const char* refused;  // a part of the refusal; null when the include is fine
    } rows[] = {
        {"platform includes a framework header", "src/Platform/UI/View.cpp",
         "#include \"Model/Service/NetworkHandler.h\"", "the platform layer may not include"},
        {"platform includes a public framework header", "src/Platform/Net/HTTPSTransport.cpp",
         "#include <obrix/Model/Error/QUARNError.h>", "(framework)"},
        {"platform includes util", "src/Platform/Foundation/Bundle.cpp", "#include <obrix/Util/Logger.h>", "(util)"},
        {"platform includes platform", "src/Platform/UI/View.cpp", "#include \"Platform/Foundation/URL.h\"", nullptr},
        {"a platform header includes the public platform", "src/Platform/UI/Label.h",
         "#include <obrix/Platform/UI/View.h>", nullptr},
        {"the card kit includes util", "src/CardEntry/Model/Visa.cpp", "#include \"Util/Util.h\"", "(util)"},
        {"the card kit includes a screen", "src/CardEntry/CustomView/DetailInputText.cpp",
         "#include \"Controllers/CardInputViewController.h\"", "(framework)"},
        {"the card kit includes the platform", "src/CardEntry/CustomView/DetailInputText.cpp",
         "#include \"Platform/UI/TextField.h\"", nullptr},
        {"util includes security", "src/Util/Util.cpp", "#include <obrix/Security/RSA/OpenSSLRSA.h>", "(security)"},
        {"util includes the card kit", "src/Util/Util.cpp", "#include \"CardEntry/Model/Visa.h\"", "(card kit)"},
        {"security includes util", "src/Security/RSA/RSAWrapper.cpp", "#include <obrix/Util/Bytes.h>", nullptr},
        {"security includes the framework", "src/Security/RSA/RSAWrapper.cpp",
         "#include \"Model/Service/SessionData.h\"", "(framework)"},
        {"a public header includes an internal header", "include/obrix/Util/Logger.h", "#include \"Util/Describe.h\"",
         "public headers include only public headers"},
        {"a public util header includes the public framework", "include/obrix/Util/Settings.h",
         "#include <obrix/Model/Error/QUARNError.h>", "(framework)"},
        {"the public framework includes public util", "include/obrix/Model/Error/QUARNError.h",
         "#include <obrix/Util/Bytes.h>", nullptr},
        {"the framework includes every layer", "src/Controllers/CardInputViewController.cpp",
         "#include \"Security/RSA/RSAWrapper.h\"", nullptr},
        {"a new framework folder includes the framework", "src/Checkout/Payment.cpp",
         "#include \"Model/Service/PaymentManager.h\"", nullptr},
        {"the platform includes a new framework folder", "src/Platform/UI/View.cpp", "#include \"Checkout/Payment.h\"",
         "(framework)"},
        {"the framework includes the web engine", "src/Controllers/OTPViewController.cpp",
         "#include <webkit2/webkit2.h>", "belongs to the platform layer alone"},
        {"the card kit includes the HTTP library", "src/CardEntry/Model/Visa.cpp", "#include <curl/curl.h>",
         "belongs to the platform layer alone"},
        {"the platform includes the web engine", "src/Platform/Web/WebView.cpp", "# include <webkit2/webkit2.h>",
         nullptr},
        {"anyone includes GLib and the standard library", "src/CardEntry/Model/Expiry.cpp", "#include <glib.h>",
         nullptr},
        {"a quoted include that names no file", "src/Controllers/PageScript.cpp", "#include \"PageScript.h\"",
         "names no file of src/"},
        {"a public header that does not exist", "src/Controllers/PageScript.cpp", "#include <obrix/Nothing.h>",
         "names no public header"},
    };
    for (const auto& row : rows) {
        // Adds the row's description to a failure, which would otherwise not show which row was
        // meant.
        SCOPED_TRACE(row.what);
        auto refusal = map.refusal(row.file, row.line, exists);
        if (row.refused) {
            ASSERT_TRUE(refusal) << "not refused";
            // Looks for a part of the text, so the wording around it can change without touching
            // the rows.
            EXPECT_NE(refusal->find(row.refused), std::string::npos) << *refusal;
        } else {
            EXPECT_EQ(refusal, std::nullopt);
        }
    }
}

// Runs the same check over the real tree. Refusals are collected and reported together at the end,
// so one run shows all the lines to correct.
TEST(IncludeLayersTest, EveryIncludeOfTheTreeGoesItsLayersWay) {
    LayerMap map = theMap();
    // Without layers no file would have one, and the layer check would let everything through.
    ASSERT_FALSE(map.layers().empty()) << "no layer table in docs/ARCHITECTURE.md";
    std::vector<std::string> refused;
    std::size_t files = 0;
    for (const char* root : {"src", "include"}) {
        for (const auto& entry : fs::recursive_directory_iterator(kSource / root)) {
            const auto extension = entry.path().extension();
            if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
            ++files;
            // Forward slashes and a path from the root are needed because layerOf compares it with
            // folders such as "src/Platform/".
            const std::string file = fs::relative(entry.path(), kSource).generic_string();
            std::ifstream in(entry.path());
            std::string line;
            // Lines are read as plain text, so includes in inactive #if branches are checked as
            // well. Numbers start at 1, as in an editor.
            for (int number = 1; std::getline(in, line); ++number) {
                if (auto refusal = map.refusal(file, line, existsInTree))
                    refused.push_back(file + ":" + std::to_string(number) + ": " + *refusal);
            }
        }
    }
    // Guards against a walk that finds few files and passes because it had little to check.
    EXPECT_GT(files, 100u);
    std::string listed;
    for (const auto& line : refused) listed += line + "\n";
    EXPECT_TRUE(refused.empty()) << listed;
}

}  // namespace
}  // namespace obrix::test
